#!/usr/bin/env python3
"""A reportlab canvas drawing the lines of extract.py with an embedded TrueType font (reportlab
subsets it); prints its own milliseconds.   pdf_peer.py LINES.tsv FONT.ttf OUT.pdf"""
import sys
import time

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

pages = []
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        parts = line.rstrip("\n").split("\t", 4)
        if parts[0] == "P":
            pages.append(((float(parts[2]), float(parts[3])), []))
        else:
            pages[int(parts[0])][1].append((float(parts[1]), float(parts[2]), float(parts[3]),
                                            parts[4]))

start = time.perf_counter()
pdfmetrics.registerFont(TTFont("Peer", sys.argv[2]))
c = canvas.Canvas(sys.argv[3], pagesize=pages[0][0] if pages else (612, 792))
for size, lines in pages:
    c.setPageSize(size)
    for x, y, points, text in lines:
        c.setFont("Peer", points)
        c.drawString(x, y, text)
    c.showPage()
c.save()
print("%.1f" % ((time.perf_counter() - start) * 1000))

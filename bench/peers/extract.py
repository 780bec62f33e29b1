#!/usr/bin/env python3
"""Takes what our report wrote apart into plain cells and lines, so that the peers write the same.

  extract.py xlsx REPORT.xlsx OUT.tsv   rows of: row, column, n|s, value (first line: the mode)
  extract.py pdf REPORT.pdf OUT.tsv     rows of: page, x, y, size, text; "P" rows give page sizes
"""
import html
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def column_number(ref):
    letters = re.match(r"[A-Z]+", ref).group(0)
    n = 0
    for ch in letters:
        n = n * 26 + ord(ch) - 64
    return n - 1


def clean(text):
    return text.replace("\t", " ").replace("\n", " ").replace("\r", " ")


def xlsx(source, out):
    with zipfile.ZipFile(source) as z:
        names = z.namelist()
        shared = []
        if "xl/sharedStrings.xml" in names:
            for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", NS):
                shared.append("".join(t.text or "" for t in si.iter("{%s}t" % NS["m"])))
        tables = any(n.startswith("xl/tables/") for n in names)
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    with open(out, "w", encoding="utf-8") as f:
        f.write("mode\t%s\n" % ("tables" if tables else "constant_memory"))
        for row in sheet.iter("{%s}row" % NS["m"]):
            for c in row.findall("m:c", NS):
                v = c.find("m:v", NS)
                kind = c.get("t", "n")
                r = int(re.search(r"\d+", c.get("r")).group(0)) - 1
                col = column_number(c.get("r"))
                if kind == "s" and v is not None:
                    f.write("%d\t%d\ts\t%s\n" % (r, col, clean(shared[int(v.text)])))
                elif kind == "inlineStr":
                    t = "".join(x.text or "" for x in c.iter("{%s}t" % NS["m"]))
                    f.write("%d\t%d\ts\t%s\n" % (r, col, clean(t)))
                elif v is not None:
                    f.write("%d\t%d\tn\t%s\n" % (r, col, v.text))


def pdf(source, out):
    layout = subprocess.run(["pdftotext", "-bbox-layout", source, "-"], check=True,
                            capture_output=True, text=True).stdout
    page = -1
    with open(out, "w", encoding="utf-8") as f:
        for line in layout.splitlines():
            line = line.strip()
            if line.startswith("<page "):
                page += 1
                w = float(re.search(r'width="([\d.]+)"', line).group(1))
                h = float(re.search(r'height="([\d.]+)"', line).group(1))
                f.write("P\t%d\t%.2f\t%.2f\n" % (page, w, h))
            elif line.startswith("<line "):
                words = []
                box = [float(x) for x in re.findall(r'="([\d.]+)"', line)[:4]]
            elif line.startswith("<word "):
                words.append(html.unescape(re.sub(r"<[^>]+>", "", line)))
            elif line.startswith("</line>"):
                x0, y0, x1, y1 = box
                size = (y1 - y0) * 0.8
                f.write("%d\t%.2f\t%.2f\t%.2f\t%s\n" % (page, x0, h - y1 + (y1 - y0) * 0.2, size,
                                                         clean(" ".join(words))))


if __name__ == "__main__":
    {"xlsx": xlsx, "pdf": pdf}[sys.argv[1]](sys.argv[2], sys.argv[3])

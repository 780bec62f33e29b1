#!/usr/bin/env python3
"""python3-xlsxwriter writing the cells of extract.py into OUT.xlsx; prints its own milliseconds."""
import sys
import time

import xlsxwriter

cells = []
with open(sys.argv[1], encoding="utf-8") as f:
    mode = f.readline().rstrip("\n").split("\t")[1]
    for line in f:
        r, c, kind, value = line.rstrip("\n").split("\t", 3)
        cells.append((int(r), int(c), kind == "n", float(value) if kind == "n" else value))

start = time.perf_counter()
book = xlsxwriter.Workbook(sys.argv[2], {"constant_memory": mode == "constant_memory"})
sheet = book.add_worksheet()
number = book.add_format({"num_format": "#,##0.00"})
for r, c, is_number, value in cells:
    if is_number:
        sheet.write_number(r, c, value, number)
    else:
        sheet.write_string(r, c, value)
book.close()
print("%.1f" % ((time.perf_counter() - start) * 1000))

#!/usr/bin/python3
"""Writes the sample workbook GraphicsTest.xls: headings in row 1, labels in
column A, and rows 2 to 21 with width, height, top edge and centre offset in
hundredths of a pixel. Needs Debian's python3-xlwt (run with /usr/bin/python3)."""
import sys
import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("Rectangles")
for column, heading in enumerate(["Row", "Width", "Height", "Top", "Centre offset"]):
    sheet.write(0, column, heading)
for i in range(20):
    row = i + 1
    sheet.write(row, 0, "Rectangle %d" % row)
    sheet.write(row, 1, 1500 + 400 * (i % 5))           # B: width
    sheet.write(row, 2, 800 + 150 * (i % 4))            # C: height
    sheet.write(row, 3, 2500 + 1100 * i)                # D: top edge
    sheet.write(row, 4, -2000 + 2600 * (i % 7))         # E: centre offset
book.save(sys.argv[1] if len(sys.argv) > 1 else "GraphicsTest.xls")

#!/usr/bin/python3
"""Writes a small workbook for the end-to-end tests with Debian's python3-xlwt
(run with /usr/bin/python3):

  make_workbook.py OUT.xls ROW...

Row 1 holds headings and column A a label per row; each ROW argument fills
columns B to E of the next row from row 2 on: four comma-separated cells,
each a number, text (anything that is not a number), or nothing (a blank
cell). An empty ROW argument leaves the row empty."""
import sys

import xlwt


def cell(text):
    try:
        return float(text)
    except ValueError:
        return text


def main(out, rows):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Rectangles")
    for column, heading in enumerate(["Row", "Width", "Height", "Top", "Centre offset"]):
        sheet.write(0, column, heading)
    for i, row in enumerate(rows):
        if not row:
            continue
        sheet.write(i + 1, 0, "Rectangle %d" % (i + 1))
        for column, text in enumerate(row.split(",")[:4]):
            if text != "":
                sheet.write(i + 1, column + 1, cell(text))
    book.save(out)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])

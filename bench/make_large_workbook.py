#!/usr/bin/python3
"""Writes a workbook of 65,000 rows x 10 columns of distinct shared strings,
whose first block A1:E21 still holds complete rows. Needs python3-xlwt."""
import sys
import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("Big")
for row in range(65000):
    for column in range(10):
        if 1 <= row <= 20 and 1 <= column <= 4:
            sheet.write(row, column, 1000 * column + row)
        else:
            sheet.write(row, column, "%05d%d" % (row, column))
book.save(sys.argv[1])

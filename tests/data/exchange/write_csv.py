#!/usr/bin/env python3
"""Writes the rows given as a JSON array of arrays on standard input as a
CSV file, the way spreadsheet programs write it: a cell is quoted only
when it must be.

Usage: write_csv.py PATH ENCODING crlf|lf
"""
import csv
import json
import sys

path, encoding, line_end = sys.argv[1:4]
rows = json.loads(sys.stdin.buffer.read().decode("utf-8"))
with open(path, "w", newline="", encoding=encoding) as f:
    csv.writer(f, lineterminator="\r\n" if line_end == "crlf" else "\n").writerows(rows)

#!/usr/bin/env python3
"""Prints what a spreadsheet program would read from an .xlsx workbook, as JSON, for the export tests.

{"sheets": [{"name", "frozen": "A2" or null, "autofilter": "A1:C3" or null,
             "cols": [{"min", "max", "width", "hidden"}],
             "rows": [[{"ref", "type": "n"|"s"|"f", "value", "format", "bold"}]]}]}
"""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "rel": "http://schemas.openxmlformats.org/package/2006/relationships"}
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 49: "@"}


def column_name(column):
    name = ""
    while column > 0:
        column, rest = divmod(column - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def text_of(element):
    # Characters XML cannot hold are written as _xHHHH_ (and a literal "_x" as _x005F_x).
    raw = "".join(t.text or "" for t in element.iter("{%s}t" % NS["m"]))
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), raw)


def styles(book):
    root = ET.fromstring(book.read("xl/styles.xml"))
    codes = dict(BUILTIN_FORMATS)
    for f in root.findall("m:numFmts/m:numFmt", NS):
        codes[int(f.get("numFmtId"))] = f.get("formatCode")
    bold = [f.find("m:b", NS) is not None for f in root.findall("m:fonts/m:font", NS)]
    return [(codes.get(int(xf.get("numFmtId", "0")), "?"), bold[int(xf.get("fontId", "0"))])
            for xf in root.findall("m:cellXfs/m:xf", NS)]


def shared_strings(book):
    if "xl/sharedStrings.xml" not in book.namelist():
        return []
    return [text_of(si) for si in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", NS)]


def sheet(book, name, path, xfs, strings):
    root = ET.fromstring(book.read(path))
    pane = root.find("m:sheetViews/m:sheetView/m:pane", NS)
    frozen = pane.get("topLeftCell") if pane is not None and pane.get("state") == "frozen" else None
    af = root.find("m:autoFilter", NS)
    cols = [{"min": int(c.get("min")), "max": int(c.get("max")), "width": float(c.get("width", "0")),
             "hidden": c.get("hidden") == "1"} for c in root.findall("m:cols/m:col", NS)]
    rows = []
    row_number = 0
    for row in root.findall("m:sheetData/m:row", NS):
        cells = []
        # A row or cell without its reference follows the previous one, as a spreadsheet places it.
        row_number = int(row.get("r")) if row.get("r") else row_number + 1
        column = 0
        for c in row.findall("m:c", NS):
            if c.get("r"):
                letters, number = re.fullmatch(r"([A-Z]+)([0-9]+)", c.get("r")).groups()
                if int(number) != row_number:
                    raise ValueError("cell %s in row %d" % (c.get("r"), row_number))
                column = 0
                for ch in letters:
                    column = column * 26 + ord(ch) - ord("A") + 1
            else:
                column += 1
            fmt, bold = xfs[int(c.get("s", "0"))]
            kind = c.get("t", "n")
            if c.find("m:f", NS) is not None:
                out = {"type": "f", "value": c.find("m:f", NS).text}
            elif kind == "inlineStr":
                out = {"type": "s", "value": text_of(c.find("m:is", NS))}
            elif kind == "s":
                out = {"type": "s", "value": strings[int(c.find("m:v", NS).text)]}
            elif kind == "str":
                out = {"type": "s", "value": c.find("m:v", NS).text or ""}
            else:
                out = {"type": "n", "value": float(c.find("m:v", NS).text)}
            out.update({"ref": column_name(column) + str(row_number), "format": fmt, "bold": bold})
            cells.append(out)
        rows.append(cells)
    return {"name": name, "frozen": frozen, "autofilter": af.get("ref") if af is not None else None,
            "cols": cols, "rows": rows}


def main(path):
    with zipfile.ZipFile(path) as book:
        broken = book.testzip()  # every entry inflated, its CRC and size checked
        if broken is not None:
            raise SystemExit("bad entry " + broken)
        xfs = styles(book)
        strings = shared_strings(book)
        rels = ET.fromstring(book.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.findall("rel:Relationship", NS)}
        workbook = ET.fromstring(book.read("xl/workbook.xml"))
        sheets = [sheet(book, s.get("name"), "xl/" + targets[s.get("{%s}id" % NS["r"])], xfs, strings)
                  for s in workbook.findall("m:sheets/m:sheet", NS)]
    sys.stdout.write(json.dumps({"sheets": sheets}, ensure_ascii=False))  # one write: large sheets


if __name__ == "__main__":
    main(sys.argv[1])

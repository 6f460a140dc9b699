#!/usr/bin/env python3
"""Prints what a spreadsheet program would read from an .xlsx workbook, as JSON, for the export tests.

{"sheets": [{"name", "frozen": "A2" or null, "autofilter": "A1:C3" or null,
             "cols": [{"min", "max", "width", "hidden"}],
             "rows": [[{"ref", "type": "n"|"s"|"f", "value", "format", "bold"}]]}]}

Where Gnumeric's ssconvert is installed, the workbook is read a second time by it, and every sheet name,
cell place, type and value must come out the same; what it reports on standard error fails the check.
"""
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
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


def unescaped(raw):
    # Characters XML cannot hold are written as _xHHHH_ (and a literal "_x" as _x005F_x).
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), raw)


def text_of(element):
    return unescaped("".join(t.text or "" for t in element.iter("{%s}t" % NS["m"])))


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
    for row in root.findall("m:sheetData/m:row", NS):
        cells = []
        # The format lets a row or cell without its reference follow the previous one, but not every
        # spreadsheet program reads that: each must name its place.
        if not row.get("r"):
            raise ValueError("a row without its number")
        row_number = int(row.get("r"))
        for c in row.findall("m:c", NS):
            if not c.get("r"):
                raise ValueError("a cell without its reference in row %d" % row_number)
            letters, number = re.fullmatch(r"([A-Z]+)([0-9]+)", c.get("r")).groups()
            if int(number) != row_number:
                raise ValueError("cell %s in row %d" % (c.get("r"), row_number))
            column = 0
            for ch in letters:
                column = column * 26 + ord(ch) - ord("A") + 1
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


def gnumeric_cells(path):
    """{sheet name: {ref: (type, value)}} as Gnumeric reads the workbook; None without ssconvert."""
    exe = shutil.which("ssconvert")
    if exe is None:
        return None
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "book.gnumeric")
        run = subprocess.run([exe, "--export-type=Gnumeric_XmlIO:sax", path, out], capture_output=True,
                             text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
        if run.returncode != 0 or run.stderr.strip():
            raise SystemExit("ssconvert: exit %d\n%s" % (run.returncode, run.stderr[:2000]))
        with open(out, "rb") as f:
            data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    gnm = "{http://www.gnumeric.org/v10.dtd}"
    sheets = {}
    for s in ET.fromstring(data).iter(gnm + "Sheet"):
        cells = {}
        for c in s.iter(gnm + "Cell"):
            ref = column_name(int(c.get("Col")) + 1) + str(int(c.get("Row")) + 1)
            kind, text = c.get("ValueType"), c.text or ""
            # 40 a number, 60 a text; Gnumeric shows _xHHHH_ as it stands, so it is read as above.
            cells[ref] = ("n", float(text)) if kind == "40" else ("s", unescaped(text)) if kind == "60" \
                else ("other ValueType %s" % kind, text)
        sheets[s.find(gnm + "Name").text] = cells
    return sheets


def check_with_gnumeric(path, sheets):
    second = gnumeric_cells(path)
    if second is None:
        return
    first = {s["name"]: {c["ref"]: (c["type"], c["value"]) for row in s["rows"] for c in row} for s in sheets}
    if list(first) != list(second):
        raise SystemExit("Gnumeric reads the sheets %s, not %s" % (list(second), list(first)))
    for name, cells in first.items():
        if cells != second[name]:
            diff = sorted(set(cells.items()) ^ set(second[name].items()))[:6]
            raise SystemExit("Gnumeric reads sheet %s otherwise: %s" % (name, ascii(diff)[:2000]))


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
    check_with_gnumeric(path, sheets)
    sys.stdout.write(json.dumps({"sheets": sheets}, ensure_ascii=False))  # one write: large sheets


if __name__ == "__main__":
    main(sys.argv[1])

/*
 * Builds the workbook's fixed XML parts as UTF-8 byte strings, each function from its arguments
 * and the shared constants alone, with no state and no required call order. The parts agree only
 * through numbers. Sheet s, counted from 1, is sheet<s>.xml in contentTypes() and workbookRels(),
 * and its rId<s> there is what workbook() refers to. The position of a cell format in styles() is
 * the index the kStyle constants name, so a change on one side needs the same change on the other.
 */
#include "xlsxparts.h"

namespace XlsxParts {

namespace {
constexpr int kLetters = 26;
// Number formats from this id on are the workbook's own; those below are the spreadsheet's built-in ones,
// of which "0" is 1 and "0.00" is 2.
constexpr int kFirstCustomFormat = 164;
constexpr int kBuiltinInteger = 1;
constexpr int kBuiltinTwoDecimals = 2;
} // namespace

// Takes a column counted from 0 and yields letters from the right, in a base 26 that has no zero
// digit; hence the count from 1 and the c - 1 in both steps. For 27, c becomes 28: 27 % 26 gives
// B, 27 / 26 leaves 1, which gives A, so "AB". A negative column gives an empty name.
QByteArray columnName(int c) {
    QByteArray name;
    for (++c; c > 0; c = (c - 1) / kLetters)
        name.prepend(char('A' + (c - 1) % kLetters));
    return name;
}

// Escapes <, >, & and the double quote but not the apostrophe, so attribute values built with it
// must stand in double quotes.
QByteArray xmlEscaped(const QString& s) {
    return s.toHtmlEscaped().toUtf8();
}

QByteArray contentTypes(int sheets) {
    QByteArray x = kXmlHead;
    x += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "<Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    for (int s = 1; s <= sheets; ++s)
        x += "<Override PartName=\"/xl/worksheets/sheet" + QByteArray::number(s) +
             ".xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    x += "</Types>";
    return x;
}

QByteArray packageRels() {
    return kXmlHead +
           QByteArray("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "relationships\"><Relationship Id=\"rId1\" Type=\"") +
           kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

QByteArray workbookRels(int sheets) {
    QByteArray x = kXmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int s = 1; s <= sheets; ++s)
        x += "<Relationship Id=\"rId" + QByteArray::number(s) + "\" Type=\"" + kRelNs +
             "/worksheet\" Target=\"worksheets/sheet" + QByteArray::number(s) + ".xml\"/>";
    // The ids after the sheets' own go to the styles and the shared texts: with 3 sheets, rId4 and
    // rId5.
    x += "<Relationship Id=\"rId" + QByteArray::number(sheets + 1) + "\" Type=\"" + kRelNs +
         "/styles\" Target=\"styles.xml\"/>";
    x += "<Relationship Id=\"rId" + QByteArray::number(sheets + 2) + "\" Type=\"" + kRelNs +
         "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    return x;
}

QByteArray styles() {
    QByteArray formats;
    QList<int> ids;
    int custom = kFirstCustomFormat;
    // Runs one step past kMaxDecimals: that last step adds the time format, which puts it at
    // kStyleTime.
    for (int d = 0; d <= kMaxDecimals + 1; ++d) {
        if (d == 0 || d == 2) {
            ids << (d == 0 ? kBuiltinInteger : kBuiltinTwoDecimals);
            continue;
        }
        const QByteArray code = d > kMaxDecimals ? QByteArray(kTimeFormat) : "0." + QByteArray(d, '0');
        formats += "<numFmt numFmtId=\"" + QByteArray::number(custom) + "\" formatCode=\"" + code + "\"/>";
        // The ids come out as 1, 164, 2, 165 and so on up to 177 for the time, so 14 formats are
        // declared.
        ids << custom++;
    }
    QByteArray x = kXmlHead;
    x += "<styleSheet xmlns=\"" + QByteArray(kMainNs) + "\"><numFmts count=\"" +
         QByteArray::number(custom - kFirstCustomFormat) + "\">" + formats + "</numFmts>";
    // Font 1 is the bold one. Spreadsheets reserve the first two fills for "none" and "gray125",
    // so both are declared though cells use only fill 0.
    x += "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
         "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
         "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
         "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
         "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs>";
    x += "<cellXfs count=\"" + QByteArray::number(kStyleTime + 1) + "\">";
    x += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    x += "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";
    // Two formats precede these, so d decimals land at kStyleNumber + d: two decimals are format
    // 4.
    for (int id : ids)
        x += "<xf numFmtId=\"" + QByteArray::number(id) +
             "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    x += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles>"
         "</styleSheet>";
    return x;
}

QByteArray workbook(const QList<SheetPlan>& sheets, int cols) {
    QByteArray x = kXmlHead;
    x += "<workbook xmlns=\"" + QByteArray(kMainNs) + "\" xmlns:r=\"" + kRelNs +
         "\"><bookViews><workbookView/></bookViews><sheets>";
    for (int s = 0; s < sheets.size(); ++s)
        x += "<sheet name=\"" + xmlEscaped(sheets[s].name) + "\" sheetId=\"" + QByteArray::number(s + 1) +
             "\" r:id=\"rId" + QByteArray::number(s + 1) + "\"/>";
    x += "</sheets>";
    // Without columns there is no last column letter to end the range with.
    if (cols > 0) {
        // The autofilter's range, named as the spreadsheet names it.
        x += "<definedNames>";
        for (int s = 0; s < sheets.size(); ++s) {
            // Inside a quoted sheet name an apostrophe is written twice: Day's becomes 'Day''s'.
            const QString quoted = QString(sheets[s].name).replace(QLatin1Char('\''), QLatin1String("''"));
            // localSheetId counts from 0, unlike sheetId. The title row adds one to the rows: 3
            // columns and 10 rows give $A$1:$C$11.
            x += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + QByteArray::number(s) +
                 "\" hidden=\"1\">'" + xmlEscaped(quoted) + "'!$A$1:$" + columnName(cols - 1) + "$" +
                 QByteArray::number(sheets[s].rows + 1) + "</definedName>";
        }
        x += "</definedNames>";
    }
    x += "</workbook>";
    return x;
}

} // namespace XlsxParts

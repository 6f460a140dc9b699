#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "xlsxnumber.h"

// The fixed parts of a workbook around its sheets, and what the sheets and these parts share.
namespace XlsxParts {

inline constexpr int kMaxDecimals = XlsxNumber::kMaxDecimals;
// The cell formats of styles.xml, by index: the default, the bold title, a number with 0..14 decimals,
// the reading time.
inline constexpr int kStyleBold = 1;
inline constexpr int kStyleNumber = 2;
inline constexpr int kStyleTime = kStyleNumber + kMaxDecimals + 1;
inline constexpr char kTimeFormat[] = "dd.mm.yy hh:mm";

inline constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A sheet's plan: its name and the rows it takes.
struct SheetPlan {
    QString name;
    int firstRow; // of the table, after the title row
    int rows;
};

// "A", "B", ..., "Z", "AA", ... "XFD".
QByteArray columnName(int c);
QByteArray xmlEscaped(const QString& s);

QByteArray contentTypes(int sheets);
QByteArray packageRels();
QByteArray workbookRels(int sheets);
QByteArray styles();
QByteArray workbook(const QList<SheetPlan>& sheets, int cols);

} // namespace XlsxParts

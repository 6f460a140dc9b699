// Connection list files (.lst) and the connection texts typed into their cells.
#include "connectionlist.h"
#include "fuzzsupport.h"
#include "meterconnection.h"
#include "texttable.h"

// Feeds the same bytes first to the single-text readers as UTF-8, then to the list loader as a
// file. A list that loads has its connection rows turned into text and must save.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    fuzz::QuietDialogs dialogs;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto c = ParseConnection(text)) ParseConnection(DescribeConnection(*c));
    NormalizeConnectionText(text);
    NormalizeDeviceNumber(text);
    NormalizeReverse(text);

    TextTable table;
    LayoutConnectionList(table);
    if (!LoadConnectionListFile(table, fuzz::inputFile(data, size, "list.lst"), dialogs)) return 0;
    // The loop below starts at row 1, so this bound leaves at most 1000 connection rows.
    FUZZ_CHECK(table.rows() <= 1001);
    for (int r = 1; r < table.rows(); ++r)
        ConnectionRowText(table, r);
    FUZZ_CHECK(SaveConnectionListFile(table, fuzz::scratch().filePath("again.lst"), dialogs));
    return 0;
}

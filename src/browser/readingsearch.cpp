#include "readingsearch.h"

#include <functional>

std::optional<SearchHit> FindInReadings(const TableSource& table, const QString& text, int code, bool upwards,
                                        int currentRow) {
    if (text.isEmpty()) return std::nullopt;
    // Compared as UTF-8 bytes in upper case: a piece of valid UTF-8 matches only where its letters
    // match, and the table's reader gives the cells without a QString each.
    const QByteArray key = text.toUpper().toUtf8();
    const std::unique_ptr<CellReader> cells = table.cellReader();
    const int step = upwards ? -1 : 1;
    const int last = table.rows() - 1;
    const int first = code == 1 ? 2 : code;
    const int lastColumn = code == 1 ? qMin(16, table.columns() - 1) : code;
    QByteArray subject;
    subject.reserve(1024); // resize(0) keeps the capacity: no allocation per row
    // Made once for the whole pass: a longer text lets the search skip ahead by its length.
    const std::boyer_moore_horspool_searcher searcher(key.cbegin(), key.cend());
    for (int row = currentRow + step; row >= 1 && row <= last; row += step) {
        subject.resize(0);
        cells->appendRow(first, lastColumn, row, subject, true);
        const bool found = key.size() >= 4
                               ? searcher(subject.cbegin(), subject.cend()).first != subject.cend()
                               : QByteArrayView(subject).indexOf(key) >= 0;
        if (found) return SearchHit{row, code == 1 ? 1 : code};
    }
    return std::nullopt;
}

#include "readingsearch.h"

std::optional<SearchHit> FindInReadings(const TableSource& table, const QString& text, int code, bool upwards,
                                        int currentRow) {
    if (text.isEmpty()) return std::nullopt;
    // Compared as UTF-8 bytes in upper case: a piece of valid UTF-8 matches only where its letters
    // match, and the table's reader gives the cells without a QString each.
    const QByteArray key = text.toUpper().toUtf8();
    const std::unique_ptr<CellReader> cells = table.cellReader();
    const int step = upwards ? -1 : 1;
    const int last = table.rows() - 1;
    QByteArray subject;
    for (int row = currentRow + step; row >= 1 && row <= last; row += step) {
        subject.resize(0);
        if (code == 1)
            for (int c = 2; c <= 16 && c < table.columns(); ++c)
                cells->append(c, row, subject, true);
        else
            cells->append(code, row, subject, true);
        if (QByteArrayView(subject).indexOf(key) >= 0) return SearchHit{row, code == 1 ? 1 : code};
    }
    return std::nullopt;
}

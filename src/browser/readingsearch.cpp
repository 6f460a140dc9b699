#include "readingsearch.h"

std::optional<SearchHit> FindInReadings(const TableSource& table, const QString& text, int code, bool upwards,
                                        int currentRow) {
    if (text.isEmpty()) return std::nullopt;
    const QString key = text.toUpper();
    const int step = upwards ? -1 : 1;
    const int last = table.rows() - 1;
    QString subject;
    for (int row = currentRow + step; row >= 1 && row <= last; row += step) {
        subject.clear();
        if (code == 1)
            for (int c = 2; c <= 16 && c < table.columns(); ++c)
                subject += table.cellText(c, row);
        else
            subject = table.cellText(code, row);
        if (subject.toUpper().contains(key)) return SearchHit{row, code == 1 ? 1 : code};
    }
    return std::nullopt;
}

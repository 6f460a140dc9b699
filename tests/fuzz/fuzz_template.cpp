// Report templates: placeholders and "tablev(...)" lists in any shape, over a small readings table.
#include "fuzzsupport.h"
#include "templatereport.h"
#include "texttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    // A model cannot be copied out of a lambda: fill the one static table in place.
    static TextTable readings(17, 4);
    static const bool filled = [] {
        for (int r = 1; r < 4; ++r) {
            readings.setCell(1, r, QString::number(r));
            readings.setCell(2, r, QStringLiteral("0%1.03.26 10:00").arg(r));
            for (int c = 3; c < 12; ++c)
                readings.setCell(c, r, QString::number(r * c * 1.25));
            readings.setCell(12, r, QStringLiteral("ООО <Ромашка> & Co"));
        }
        return true;
    }();
    (void)filled;
    QList<QByteArray> lines;
    for (const QByteArray& l : QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n'))
        lines << l;
    FillTemplate(lines, readings, ReportMeter{"client <b>", "adres & co", "1001", "20"},
                 QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    return 0;
}

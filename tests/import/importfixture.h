#pragma once

#include "texttable.h"

#include <QList>
#include <QStringList>

// Tables of the import window for tests, laid out column by column as the window lays them out.
namespace fixture {

inline QStringList archiveTitles() {
    return {"N",        "№ прибора",          "d, мм",      "Дата показаний",      "V, м3",
            "Vрев, м3", "t наработки, ч:мин", "Примечание", "Параметры соединения"};
}

// Rows given as columns 1..8: meter, diameter, time, volume, reverse volume, operating time, note,
// connection. Column 0 gets the row number.
inline void fillArchive(TextTable& t, const QList<QStringList>& rows) {
    t.setSize(9, 1);
    t.setTitles(archiveTitles());
    for (int i = 0; i < int(rows.size()); ++i) {
        t.insertGridRow(t.rows());
        t.setRowTexts(i + 1, QStringList{QString::number(i + 1)} + rows[i]);
    }
}

// Rows given as client, address, meter, diameter.
inline void fillClientMeters(TextTable& t, const QList<QStringList>& rows) {
    t.setSize(4, 1);
    t.setTitles({"Клиент", "Адрес", "№ прибора", "d, мм"});
    for (int i = 0; i < int(rows.size()); ++i) {
        t.insertGridRow(t.rows());
        t.setRowTexts(i + 1, rows[i]);
    }
}

inline QList<QStringList> contents(const TextTable& t) {
    QList<QStringList> out;
    for (int r = 0; r < t.rows(); ++r)
        out.append(t.rowTexts(r));
    return out;
}

inline QStringList goodRow(const QString& meter = "1001", const QString& time = "01.02.24 10:00") {
    return {meter, "15", time, "12,5", "0", "1234:05", "", "COM1;;1;0"};
}

} // namespace fixture

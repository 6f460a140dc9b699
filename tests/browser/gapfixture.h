#pragma once

// A database of two meters for the chart and gaps tests: Ромашка 7001 read every hour from 01.03.26
// 00:00 to 14.03.26 23:00 except three runs (03.03.26 05:00-09:00, all of 06.03.26, 10.03.26 12:00),
// with a daily rhythm of consumption and some reverse flow; Лютик 7002 read three times.

#include "database.h"
#include "readingtime.h"

#include <QtMath>

inline bool fixtureHourMissing(const QDateTime& t) {
    const QDate d = t.date();
    const int h = t.time().hour();
    return (d == QDate(2026, 3, 3) && h >= 5 && h <= 9) || d == QDate(2026, 3, 6) ||
           (d == QDate(2026, 3, 10) && h == 12);
}

inline TDataBD gapFixture() {
    TDataBD db;
    auto add = [&](const char* client, const char* address, const char* meter, const QDateTime& t, double v,
                   double rev, double hours) {
        TDataRecord r;
        r.setText(Field::Client, client);
        r.setText(Field::Address, address);
        r.setText(Field::MeterNumber, meter);
        r.setText(Field::Diameter, "32");
        r.setText(Field::ReadingTime, ReadingTime::formatMinutes(ReadingTime::minutesOf(t)));
        r.setText(Field::Volume, QString::number(v, 'f', 1));
        r.setText(Field::ReverseVolume, QString::number(rev, 'f', 1));
        r.setText(Field::RunHours, QString::number(hours, 'f', 0));
        db.Records.push_back(r);
    };
    double v = 1000, rev = 5;
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0));
    for (int i = 0; i < 14 * 24; ++i) {
        const QDateTime t = start.addSecs(i * 3600);
        const int h = t.time().hour();
        v += 0.2 + 1.5 * qMax(0.0, qSin((h - 6) * M_PI / 12)); // more by day than by night
        if (h == 3) rev += 0.1;
        if (!fixtureHourMissing(t)) add("Ромашка", "ул. Мира, 1", "7001", t, v, rev, 100 + i);
    }
    add("Лютик", "пер. Тихий", "7002", QDateTime(QDate(2026, 3, 1), QTime(10, 0)), 5, 0, 1);
    add("Лютик", "пер. Тихий", "7002", QDateTime(QDate(2026, 3, 2), QTime(10, 30)), 6, 0, 2);
    add("Лютик", "пер. Тихий", "7002", QDateTime(QDate(2026, 3, 14), QTime(23, 0)), 9, 0, 3);
    db.changed();
    SortByTime(db);
    ComputeIncrements(db);
    return db;
}

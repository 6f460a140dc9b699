#pragma once

// What the tests of writes to the readings store share: archive files to import, and the store's own
// rules checked on what it holds.

#include "archivetext.h"
#include "pgconnection.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QTest>

// One archive row; rows of one meter and time with different connection texts are both imported.
inline QByteArray archiveRow(int meter, const QByteArray& time, const QByteArray& volume,
                             const QByteArray& connection = "COM1;;1;0") {
    return "1\t" + QByteArray::number(meter) + "\t15\t" + time + "\t" + volume + "\t0\t1234:05\t\t" +
           connection;
}

// "dd.mm.yy hh:00" of an hour counted from 01.01.24 00:00.
inline QByteArray hourText(int hour) {
    return QDate(2024, 1, 1).addDays(hour / 24).toString(QStringLiteral("dd.MM.yy ")).toLatin1() +
           QByteArray::number(hour % 24).rightJustified(2, '0') + ":00";
}

inline qint64 scalar(PgConnection& c, const char* sql) {
    PgError error;
    const PgResultPtr r = c.query(sql, {}, error);
    if (!r) qWarning("%s", qPrintable(error.message));
    return r ? QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong() : -1;
}

// The store's own rules on what it holds, each as the number of rows that break it: the meter list
// (trl_meters) is each group's first reading in store order; the readings of one meter and time are
// numbered 0, 1, ... in store order; no reading is stored twice.
inline void checkStoreRules(PgConnection& c) {
    QCOMPARE(
        scalar(c, "WITH expected AS (SELECT DISTINCT ON (client, meter, address) client, meter, address,"
                  " diameter, time AS first_time, seq AS first_seq FROM trl_readings"
                  " ORDER BY client, meter, address, time NULLS FIRST, seq),"
                  " held AS (SELECT client, meter, address, diameter, first_time, first_seq FROM trl_meters)"
                  " SELECT count(*) FROM ((SELECT * FROM expected EXCEPT SELECT * FROM held)"
                  " UNION ALL (SELECT * FROM held EXCEPT SELECT * FROM expected)) d"),
        qint64(0));
    QCOMPARE(scalar(c, "SELECT count(*) FROM (SELECT repeat, row_number() OVER (PARTITION BY meter,"
                       " reading_time ORDER BY time NULLS FIRST, seq) - 1 AS n FROM trl_readings) x"
                       " WHERE repeat <> n"),
             qint64(0));
    QCOMPARE(scalar(c, "SELECT count(*) - count(DISTINCT seq) FROM trl_readings"), qint64(0));
}

/*
 * Turns lines of text into meter records, and those into a database whose records keep the order
 * of the lines; one field can be read back from all records as a list, to compare in one step.
 */
#pragma once

#include "database.h"
#include "readingtime.h"

#include <QStringList>

// Builds small databases for tests: one record per "client|meter|time|volume|reverse|runhours" line.
inline TDataRecord makeRecord(const QString& fields) {
    // Three more fields may follow: address, diameter and note. value() gives an empty text for a
    // field the line leaves out.
    const QStringList f = fields.split(QLatin1Char('|'));
    TDataRecord r;
    r.setText(Field::Client, f.value(0));
    r.setText(Field::MeterNumber, f.value(1));
    r.setText(Field::ReadingTime, f.value(2));
    r.setText(Field::Volume, f.value(3));
    r.setText(Field::ReverseVolume, f.value(4));
    r.setText(Field::RunHours, f.value(5));
    r.setText(Field::Address, f.value(6));
    r.setText(Field::Diameter, f.value(7));
    r.setText(Field::Note, f.value(8));
    return r;
}

inline TDataBD makeDatabase(const QStringList& specs) {
    TDataBD db;
    for (const QString& s : specs)
        db.Records.push_back(makeRecord(s));
    db.changed();
    return db;
}

inline QStringList column(const TDataBD& db, Field f) {
    QStringList out;
    for (const TDataRecord& r : db.Records)
        out << r.text(f);
    return out;
}

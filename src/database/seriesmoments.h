#pragma once

#include <QByteArray>
#include <QHash>
#include <QtGlobal>
#include <optional>
#include <vector>

// Expected moments are whole hours (hourly mode) or calendar dates (daily mode). A moment is numbered
// by its start in minutes since 30.12.1899 divided by its length, so a reading at hh:30 falls into the
// hour hh:00 and any reading of a date into that date.
inline qint64 momentLength(bool byDay) {
    return byDay ? 1440 : 60;
}

// What the gaps of one series are counted from: the time of its first reading ever that has a real time
// (none when no reading has one), in minutes, and the moments (a reading's minutes divided by the moment's
// length, see momentLength) that have a reading inside the period looked at, ascending and each once.
struct SeriesMoments {
    std::optional<qint64> first;
    std::vector<qint64> moments;
};

// By series: the client's and the meter number's bytes joined by a zero byte (SeriesMomentsKey).
using MomentsBySeries = QHash<QByteArray, SeriesMoments>;
inline QByteArray SeriesMomentsKey(const QByteArray& client, const QByteArray& meter) {
    return client + '\0' + meter;
}

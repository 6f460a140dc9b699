#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

class Clock;

// Reading times: the 14-character text "dd.mm.yy hh:mm" and its value. Values are counted in whole
// minutes since 30.12.1899 00:00 (the date-time number of the file format times 1440), so that hour
// differences are exact.
namespace ReadingTime {

// The two-digit year yy lies in the hundred years that begin 50 years before the reference year
// (the current year unless set, e.g. by a test).
void setReferenceYear(int year);
int referenceYear();
// Where the current year comes from when no reference year is set; nullptr: the system clock.
void setClock(const Clock* clock);

// Pins the reference year while it lives, so that a pass over a million readings asks the clock once:
// with TZ unset, every look at the local date makes the C library stat the time-zone file.
class ReferenceYearScope {
public:
    ReferenceYearScope();
    // Pins a year already asked, e.g. in the worker threads of a pass.
    explicit ReferenceYearScope(int year);
    ~ReferenceYearScope();
    ReferenceYearScope(const ReferenceYearScope&) = delete;
    ReferenceYearScope& operator=(const ReferenceYearScope&) = delete;

private:
    int m_previous;
};

// Minutes of a strict "dd.mm.yy hh:mm" text; nothing when the text is not a real date and time.
std::optional<qint64> parseMinutes(QByteArrayView text);
std::optional<qint64> parseMinutes(const QString& text);
// Day of the month of a time value in minutes.
int dayOfMonth(qint64 minutes);
QDate dateOf(qint64 minutes);

QByteArray formatMinutes(qint64 minutes);
QString format(qint64 minutes);

qint64 minutesOf(const QDate& date, int hour, int minute = 0);
qint64 minutesOf(const QDateTime& dt);
QDateTime dateTimeOf(qint64 minutes);

// Date-time number (days since 30.12.1899, time of day as the fraction).
inline double toDays(qint64 minutes) {
    return double(minutes) / 1440.0;
}

} // namespace ReadingTime

/*
 * Converts between the 14-character reading time text "dd.mm.yy hh:mm" and whole minutes since
 * 30.12.1899. The text carries only two digits of the year, so parsing places it in a hundred-year
 * window around a reference year, and formatting followed by parsing gives the same minutes only
 * inside that window. The reference year is a process-wide fixed one, else the one pinned on this
 * thread by a scope, else the clock's.
 */
#include "readingtime.h"

#include "clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {
std::atomic<int> g_referenceYear{0};
std::atomic<const Clock*> g_clock{nullptr};
// The year pinned by the innermost ReferenceYearScope of this thread (0: none).
thread_local int t_pinnedYear = 0;
const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();

inline int digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}
// The caller must have checked that at + 1 lies inside the text; -1 means one of the two is not a
// digit.
inline int twoDigits(QByteArrayView t, int at) {
    const int a = digit(t[at]), b = digit(t[at + 1]);
    return a < 0 || b < 0 ? -1 : a * 10 + b;
}
} // namespace

namespace ReadingTime {

void setReferenceYear(int year) {
    g_referenceYear = year;
}

// A year above 0 given to setReferenceYear wins even over ReferenceYearScope(int).
int referenceYear() {
    const int y = g_referenceYear.load();
    if (y > 0) return y;
    if (t_pinnedYear > 0) return t_pinnedYear;
    // Outside a scope the year is asked at most once a second (callers that check one text at a time
    // in a loop, such as the archive table check, need no scope of their own).
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    thread_local qint64 t_askedAt = 0;
    thread_local int t_year = 0;
    thread_local const Clock* t_clockAsked = nullptr;
    const Clock* clock = g_clock.load();
    if (t_year == 0 || clock != t_clockAsked || now - t_askedAt >= 1000) {
        t_year = clock ? clock->now().date().year() : QDate::currentDate().year();
        t_askedAt = now;
        t_clockAsked = clock;
    }
    return t_year;
}

// Only the pointer is kept, so the clock must outlive its use here; null goes back to the system
// date.
void setClock(const Clock* clock) {
    g_clock = clock;
}

// Inside another scope this takes over the year already pinned, unless a fixed one is set.
ReferenceYearScope::ReferenceYearScope() : m_previous(t_pinnedYear) {
    t_pinnedYear = referenceYear();
}

ReferenceYearScope::ReferenceYearScope(int year) : m_previous(t_pinnedYear) {
    t_pinnedYear = year;
}

ReferenceYearScope::~ReferenceYearScope() {
    t_pinnedYear = m_previous;
}

std::optional<qint64> parseMinutes(QByteArrayView t) {
    // The size is tested first, as the fixed positions read below rely on it.
    if (t.size() != 14 || t[2] != '.' || t[5] != '.' || t[8] != ' ' || t[11] != ':') return std::nullopt;
    const int h = twoDigits(t, 9), mi = twoDigits(t, 12);
    if (h < 0 || h > 23 || mi < 0 || mi > 59) return std::nullopt;
    // Readings come in runs of the same date: remember the last date read.
    thread_local char lastDate[8] = {};
    thread_local qint64 lastDays = -1;
    // Part of the cache key, since the same eight characters can mean another century under
    // another reference year.
    thread_local int lastReference = 0;
    const int reference = referenceYear();
    if (lastDays >= 0 && reference == lastReference && std::memcmp(lastDate, t.data(), 8) == 0)
        return lastDays * 1440 + h * 60 + mi;
    const int d = twoDigits(t, 0), m = twoDigits(t, 3), yy = twoDigits(t, 6);
    if (d < 1 || m < 1 || yy < 0) return std::nullopt;
    // With reference 2025 the window is 1975 to 2074: "75" gives 1975, while "74" gives 1974,
    // below the base, and so becomes 2074.
    const int base = reference - 50;
    int year = base - base % 100 + yy;
    if (year < base) year += 100;
    const QDate date(year, m, d);
    if (!date.isValid()) return std::nullopt;
    std::memcpy(lastDate, t.data(), 8);
    lastDays = date.toJulianDay() - kEpochJulianDay;
    lastReference = reference;
    return lastDays * 1440 + h * 60 + mi;
}

std::optional<qint64> parseMinutes(const QString& text) {
    return parseMinutes(QByteArrayView(text.toUtf8()));
}

QDate dateOf(qint64 minutes) {
    qint64 days = minutes / 1440;
    // Division truncates toward zero, so minute -1 would land on day 0; it belongs to day -1,
    // 29.12.1899.
    if (minutes < 0 && minutes % 1440) --days;
    return QDate::fromJulianDay(kEpochJulianDay + days);
}

int dayOfMonth(qint64 minutes) {
    return dateOf(minutes).day();
}

QByteArray formatMinutes(qint64 minutes) {
    const QDate d = dateOf(minutes);
    // Stays within 0 to 1439 before the epoch too: minute -1 gives -1 + 1440 = 1439, or 23:59.
    qint64 rest = minutes - (d.toJulianDay() - kEpochJulianDay) * 1440;
    char buf[16];
    const int y = ((d.year() % 100) + 100) % 100;
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d", d.day(), d.month(), y, int(rest / 60),
                  int(rest % 60));
    return QByteArray(buf, 14);
}

QString format(qint64 minutes) {
    return QString::fromLatin1(formatMinutes(minutes));
}

qint64 minutesOf(const QDate& date, int hour, int minute) {
    return (date.toJulianDay() - kEpochJulianDay) * 1440 + hour * 60 + minute;
}

// Seconds are dropped, not rounded.
qint64 minutesOf(const QDateTime& dt) {
    return minutesOf(dt.date(), dt.time().hour(), dt.time().minute());
}

QDateTime dateTimeOf(qint64 minutes) {
    const QDate d = dateOf(minutes);
    const qint64 rest = minutes - (d.toJulianDay() - kEpochJulianDay) * 1440;
    return QDateTime(d, QTime(int(rest / 60), int(rest % 60)));
}

} // namespace ReadingTime

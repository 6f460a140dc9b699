/*
 * Turns the text of a time option into minutes, trying the fixed words first, then the relative
 * form, and leaving everything else to ReadingTime.
 */
#include "relativetime.h"

#include "readingtime.h"

#include <QRegularExpression>

std::optional<qint64> parseTimeArgument(const QString& text, const QDateTime& now) {
    const QString t = text.trimmed().toLower();
    const QDate today = now.date();
    if (t == u"now") return ReadingTime::minutesOf(today, now.time().hour(), now.time().minute());
    if (t == u"today") return ReadingTime::minutesOf(today, 0);
    if (t == u"yesterday") return ReadingTime::minutesOf(today.addDays(-1), 0);
    static const QRegularExpression relative(QStringLiteral("^-(\\d{1,6})([hd])$"));
    const QRegularExpressionMatch m = relative.match(t);
    if (m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        // The minutes of now are dropped before subtracting: at 14:35, "-2h" gives 12:00 and "-1d"
        // gives 14:00 of the day before.
        const qint64 hour = ReadingTime::minutesOf(today, now.time().hour());
        return hour - n * (m.captured(2) == u"h" ? 60 : 24 * 60);
    }
    return ReadingTime::parseMinutes(text);
}

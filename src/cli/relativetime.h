#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// A time given to --from or --to, in minutes since 30.12.1899 00:00: "dd.mm.yy hh:mm", or a time
// relative to `now`, so that a crontab line needs no date arithmetic: "now" (to the minute), "today"
// and "yesterday" (00:00 of that day), "-Nh" and "-Nd" (N hours or days before now, rounded down to
// the hour). Nothing when the text is none of these.
std::optional<qint64> parseTimeArgument(const QString& text, const QDateTime& now);

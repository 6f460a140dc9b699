#pragma once

#include <QtGlobal>

// A period of the readings table in minutes since 30.12.1899, both bounds included. No period is
// meant when start is not less than end.
struct ReadingPeriod {
    qint64 start = 0;
    qint64 end = 0;
    bool active() const { return start < end; }
};

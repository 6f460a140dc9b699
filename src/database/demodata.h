#pragma once

#include "database.h"

#include <QDate>

// A realistic database for demos and benchmarks: `meters` meters of a few dozen clients, hourly readings
// (about readings / meters per meter) ending at the hour before `end`, volumes and operating times that
// grow as real ones do, some reverse flow and a few notes. The same seed gives the same database.
TDataBD GenerateDatabase(int readings, int meters, quint32 seed, const QDateTime& end);

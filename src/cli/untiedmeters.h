#pragma once

#include <QList>
#include <QString>

class TableSource;
class TextTable;

// A meter whose readings the hand-over cannot tie to a client, and why (a text for the protocol).
struct UntiedMeter {
    QString meter;
    QString reason;
};

// The nightly poll's import: one meter that the clients directory does not know must not hold back the
// readings of all the others. Copies into `tied` (laid out as the archive table) the rows of every meter
// that the check of "Сохранить в БД" accepts once the clients directory `clientsPath` has filled in its
// client and address, and returns the others, each once, in the order of their first row. A directory
// that exists but cannot be read ties nothing apart: every row is copied, and the hand-over then
// refuses the table as it always has.
QList<UntiedMeter> KeepTiedReadings(const TableSource& archive, const QString& clientsPath, TextTable& tied);

#pragma once

#include <QString>

class Dialogs;
class TableSource;

// How the import window ends.
enum class ImportResult {
    Stay,   // the window stays open (an error was shown)
    Ok,     // the archive table may go to the database
    No,     // the archive table is empty: nothing to hand over
    Cancel, // closed without handing anything over
};

// The upper row of the first pair of archive rows with the same meter number, time and connection text
// (byte for byte); 0 when there is none.
int FindDuplicateArchiveRow(const TableSource& archive);

// The first archive row with a bad time, volume, reverse volume or operating time, with the message of
// the first bad cell; 0 and an empty message when all rows pass.
int CheckArchiveRows(const TableSource& archive, QString* detail = nullptr);

// What keeps a row of the client-and-meter table from the hand-over, tested on its cells without their
// blanks: a client name or meter number still "Н.Д.", or an empty address or diameter.
enum class ClientRowFault { None, Client, Address, Meter, Diameter };
ClientRowFault CheckClientRow(const TableSource& clientMeters, int row);

struct HandOverCheck {
    ImportResult result = ImportResult::Stay;
    QString error; // the message to show when the result is Stay
};

// The checks of "Сохранить в БД" in their order; the tables are not changed.
HandOverCheck CheckHandOver(const TableSource& archive, const TableSource& clientMeters);

// "Сохранить в БД": the check, with its error shown as an error box.
ImportResult CheckAndReportHandOver(const TableSource& archive, const TableSource& clientMeters,
                                    Dialogs& dialogs);

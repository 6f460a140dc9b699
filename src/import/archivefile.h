#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Dialogs;
class TextTable;

// Records of a tab-separated text in which a field may be enclosed in double quotes as in CSV files
// (a doubled quote inside stands for one; a quoted field may hold tabs and line breaks). CR LF, LF and
// CR end a record.
QList<QStringList> ParseTabSeparated(QByteArrayView text);

// Fills the archive table from a file written by the table save (.txt or .csv): the first line is
// skipped, the second gives the titles, every further non-empty line is a data row. The table gets as
// many columns as the widest of these lines; cells a shorter line does not reach are empty. The table
// is unchanged (and false returned, with a warning) when the file cannot be read or holds no title line.
bool LoadArchiveFile(TextTable& archive, const QString& path, Dialogs& dialogs);

// "Загрузить данные из файла": asks for the file, writes the protocol line, loads it and rebuilds the
// client-and-meter table.
bool AskAndLoadArchiveFile(TextTable& archive, TextTable& clientMeters, Dialogs& dialogs,
                           const std::function<void(const QString&)>& addProtocolLine);

#include "readingssave.h"

#include "dialogs.h"
#include "tableexport.h"

QString ReadingsTableTitle(ReadingsTableKind kind) {
    return kind == ReadingsTableKind::Archive ? QStringLiteral("Архивные показания приборов учета")
                                              : QStringLiteral("Текущие показания приборов учета");
}

QString SaveReadingsTable(const TableSource& table, ReadingsTableKind kind, ReadingsSaveDialog& dialog,
                          Dialogs& dialogs) {
    // The misspelt name is what an emptied dialog has always proposed; operators know it.
    if (dialog.fileName.isEmpty()) dialog.fileName = QStringLiteral("Показания_приоборов_учета");
    return SaveTableAs(table, ReadingsTableTitle(kind), dialog, dialogs);
}

QString SaveTableAs(const TableSource& table, const QString& title, TableSaveDialog& dialog, Dialogs& dialogs,
                    const std::function<bool(const QString& path)>& write) {
    Dialogs::FileRequest req;
    req.filters = TableSaveFilters();
    req.filterIndex = dialog.keepFilter ? dialog.filterIndex : 1;
    req.fileName = dialog.fileName;
    req.confirmOverwrite = true;
    if (!dialogs.saveFile(req)) return {};
    dialog.fileName = req.fileName;
    dialog.filterIndex = req.filterIndex;
    QString path = AddExtensionIfMissing(req.fileName, ExtensionForFilterIndex(req.filterIndex));
    if (!(write ? write(path) : WriteTableFile(table, path, title, dialogs))) return {};
    return path;
}

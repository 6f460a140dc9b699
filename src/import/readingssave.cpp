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
    Dialogs::FileRequest req;
    req.filters = TableSaveFilters();
    req.filterIndex = dialog.filterIndex;
    req.fileName = dialog.fileName;
    req.confirmOverwrite = true;
    if (!dialogs.saveFile(req)) return {};
    dialog.fileName = req.fileName;
    dialog.filterIndex = req.filterIndex;
    const QString path = AddExtensionIfMissing(req.fileName, ExtensionForFilterIndex(req.filterIndex));
    if (!WriteTableFile(table, path, ReadingsTableTitle(kind), dialogs)) return {};
    return path;
}

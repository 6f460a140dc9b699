#include "readingssave.h"

#include "dialogs.h"
#include "tableexport.h"

#include <QFileInfo>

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
    // The extension of the chosen filter is added after the dialog has closed, so the dialog would ask
    // about the name typed ("Данные_таблицы") while "Данные_таблицы.txt" is replaced. The question is
    // asked here, for the name written; No goes back to the dialog, as the dialog's own question does.
    req.confirmOverwrite = false;
    QString path;
    for (;;) {
        if (!dialogs.saveFile(req)) return {};
        dialog.fileName = req.fileName;
        dialog.filterIndex = req.filterIndex;
        path = AddExtensionIfMissing(req.fileName, ExtensionForFilterIndex(req.filterIndex));
        const QFileInfo target(path);
        if (!target.exists() && !target.isSymLink()) break;
        if (dialogs.message(Dialogs::Kind::Warning,
                            QStringLiteral("%1 уже существует.\nЗаменить его?").arg(target.fileName()),
                            Dialogs::Buttons(Dialogs::Yes) | Dialogs::No) == Dialogs::Yes)
            break;
    }
    if (!(write ? write(path) : WriteTableFile(table, path, title, dialogs))) return {};
    return path;
}

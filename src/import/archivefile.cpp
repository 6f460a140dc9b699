#include "archivefile.h"

#include "clientfill.h"
#include "dialogs.h"
#include "textlines.h"
#include "texttable.h"

QList<QStringList> ParseTabSeparated(QByteArrayView text) {
    QList<QStringList> records;
    QStringList fields;
    QByteArray field;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool atFieldStart = true;
    auto endField = [&] {
        fields.append(QString::fromUtf8(field));
        field.clear();
        atFieldStart = true;
    };
    auto endRecord = [&] {
        endField();
        records.append(fields);
        fields.clear();
    };
    while (i < n) {
        const char c = text[i];
        if (atFieldStart && c == '"') {
            // A quoted field: up to the quote that is not doubled; what follows it up to the next tab or
            // line end is kept as written.
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            atFieldStart = false;
            continue;
        }
        atFieldStart = false;
        if (c == '\t') {
            endField();
        } else if (c == '\r' || c == '\n') {
            endRecord();
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        } else {
            field += c;
        }
        ++i;
    }
    if (!atFieldStart || !field.isEmpty() || !fields.isEmpty()) endRecord();
    return records;
}

bool LoadArchiveFile(TextTable& archive, const QString& path, Dialogs& dialogs) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) {
        dialogs.warning(QStringLiteral("Ошибка доступа к файлу !"));
        return false;
    }
    const QList<QStringList> records = ParseTabSeparated(bytes);
    if (records.size() < 2) {
        dialogs.warning(QStringLiteral("В файле нет строки заголовков таблицы показаний."));
        return false;
    }
    QList<QStringList> rows;
    rows.append(records[1]);
    for (qsizetype i = 2; i < records.size(); ++i) {
        const QStringList& r = records[i];
        if (r.size() == 1 && r[0].isEmpty()) continue; // an empty line
        rows.append(r);
    }
    qsizetype cols = 0;
    for (const QStringList& r : rows)
        cols = qMax(cols, r.size());
    archive.setSize(int(cols), int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        QStringList texts = rows[r];
        texts.resize(cols);
        archive.setRowTexts(r, texts);
    }
    return true;
}

bool AskAndLoadArchiveFile(TextTable& archive, TextTable& clientAndPribor, Dialogs& dialogs,
                           const std::function<void(const QString&)>& addProtocolLine) {
    Dialogs::FileRequest req;
    req.title = QStringLiteral("Открыть существующий файл данных");
    req.filters = {QStringLiteral("Файл данных (*.txt)")};
    req.confirmOverwrite = false;
    if (!dialogs.openFile(req)) return false;
    if (addProtocolLine) addProtocolLine(QStringLiteral("Загружены данные из файла ") + req.fileName);
    if (!LoadArchiveFile(archive, req.fileName, dialogs)) return false;
    RebuildClientAndPriborTable(archive, clientAndPribor);
    return true;
}

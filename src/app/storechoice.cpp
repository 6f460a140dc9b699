/*
 * Decides which readings store to use and keeps that decision as one line of text in the program
 * folder. Sources are tried in turn and the first that is not empty wins, together with a mark of
 * where it came from. Writing checks the string first and touches the file only when it passes.
 */
#include "storechoice.h"

#include "pgconninfo.h"
#include "savefile.h"

#include <QDir>
#include <QFile>

QString StorePasswordMessage() {
    return QStringLiteral("Строка подключения содержит пароль: пароль в файлы программы не "
                          "записывается.\nУберите его из строки и укажите в файле ~/.pgpass или в "
                          "переменной окружения PGPASSWORD.");
}

QString StoreChoicePath(const QString& programFolder) {
    return QDir(programFolder).filePath(QString::fromLatin1(StoreChoiceFile::kName));
}

QString ReadStoreChoice(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Only the first line counts, read up to 64 KiB; a blank line gives the same empty result as a
    // missing file.
    return QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
}

StoreChoice ChooseStore(const QString& option, const QString& programFolder) {
    if (!option.isEmpty()) return {option, StoreChoice::Option};
    // Trimmed, so a variable holding only spaces counts as not set and the file is asked next.
    const QString env = qEnvironmentVariable(StoreChoiceFile::kEnvironment).trimmed();
    if (!env.isEmpty()) return {env, StoreChoice::Environment};
    const QString saved = ReadStoreChoice(StoreChoicePath(programFolder));
    if (!saved.isEmpty()) return {saved, StoreChoice::File};
    return {};
}

bool WriteStoreChoice(const QString& path, const QString& conninfo, QString& error) {
    const QString text = conninfo.trimmed();
    // Reading takes a single line, so a string with a break inside would come back cut short.
    if (text.contains(u'\n') || text.contains(u'\r')) {
        error = QStringLiteral("Строка подключения должна быть одной строкой.");
        return false;
    }
    if (ConninfoHasPassword(text)) {
        error = StorePasswordMessage();
        return false;
    }
    QString reason;
    // An empty text skips this check: it is written as a bare line end and reads back as the file
    // store.
    if (!text.isEmpty() && !ConninfoIsValid(text, reason)) {
        error = QStringLiteral("Неверная строка подключения: %1").arg(reason);
        return false;
    }
    SafeWriter out(path, SafeWriter::RegularOnly);
    if (out.open()) {
        out.write(text.toUtf8() + '\n');
        if (out.commit()) return true;
    }
    error = QStringLiteral("Не удалось записать файл %1: %2")
                .arg(QDir::toNativeSeparators(path), out.errorString());
    return false;
}

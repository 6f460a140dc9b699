#include "storechoice.h"

#include "savefile.h"

#include <QDir>
#include <QFile>
#include <libpq-fe.h>
#include <memory>

namespace {

struct ConninfoOptionsDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConninfoOptions = std::unique_ptr<PQconninfoOption, ConninfoOptionsDeleter>;

// libpq's parse of the string; nullptr with libpq's reason in `error` when it does not take it.
ConninfoOptions parse(const QString& conninfo, QString& error) {
    char* message = nullptr;
    ConninfoOptions options(PQconninfoParse(conninfo.toUtf8().constData(), &message));
    if (!options) {
        error = message ? QString::fromUtf8(message).trimmed() : QStringLiteral("out of memory");
        PQfreemem(message);
    }
    return options;
}

} // namespace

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
    return QString::fromUtf8(f.readLine(64 * 1024)).trimmed();
}

StoreChoice ChooseStore(const QString& option, const QString& programFolder) {
    if (!option.isEmpty()) return {option, StoreChoice::Option};
    const QString env = qEnvironmentVariable(StoreChoiceFile::kEnvironment).trimmed();
    if (!env.isEmpty()) return {env, StoreChoice::Environment};
    const QString saved = ReadStoreChoice(StoreChoicePath(programFolder));
    if (!saved.isEmpty()) return {saved, StoreChoice::File};
    return {};
}

bool ConninfoIsValid(const QString& conninfo, QString& error) {
    return bool(parse(conninfo, error));
}

bool ConninfoHasPassword(const QString& conninfo) {
    QString error;
    const ConninfoOptions options = parse(conninfo, error);
    if (!options) {
        // What libpq cannot parse is judged by its text: a password keyword or a URI's user:password@.
        const QString lower = conninfo.toLower();
        return lower.contains(QStringLiteral("password")) ||
               (lower.contains(QStringLiteral("://")) && lower.section(u'@', 0, 0).count(u':') > 1);
    }
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val) return true;
    return false;
}

bool WriteStoreChoice(const QString& path, const QString& conninfo, QString& error) {
    const QString text = conninfo.trimmed();
    if (text.contains(u'\n') || text.contains(u'\r')) {
        error = QStringLiteral("Строка подключения должна быть одной строкой.");
        return false;
    }
    if (ConninfoHasPassword(text)) {
        error = StorePasswordMessage();
        return false;
    }
    QString reason;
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

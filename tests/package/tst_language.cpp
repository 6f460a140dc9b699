// The command line speaks the language of the locale: its own help, usage and messages in English or
// Russian, chosen by LC_ALL, LC_MESSAGES and LANG as the C library would, whether or not the locale is
// generated on the system. The desktop program's Russian messages stay Russian in every locale.
#include "testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// The outcome of one program run. The code stays -1, which no case expects, when the program did
// not start or finish in time.
struct Run {
    int code = -1;
    QString out, err;
};

// `locale` is a list of VARIABLE=VALUE; every other locale variable is cleared.
Run run(const QString& program, const QStringList& args, const QStringList& locale) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A setting inherited from the caller's shell would otherwise decide the language instead of
    // the case's own list.
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        env.remove(QString::fromLatin1(v));
    // Splits at the first equals sign: LANG=ru_RU.UTF-8 sets LANG to ru_RU.UTF-8, and a value may
    // itself hold further equals signs.
    for (const QString& setting : locale)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    QProcess p;
    p.setProcessEnvironment(env);
    // TRL_BIN_DIR must name the folder of the built programs. Unset, the path becomes /trlctl, the
    // start fails and the code stays -1.
    p.start(qEnvironmentVariable("TRL_BIN_DIR") + u'/' + program, args);
    Run r;
    // On a timeout the texts stay empty, and the QProcess destructor ends the program if it still
    // runs.
    if (!p.waitForFinished(60000)) return r;
    r.code = p.exitCode();
    // The output is decoded as UTF-8 whatever the locale under test, so the expected texts can be
    // compared directly.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The source texts of a .ts file that have no finished translation: marked unfinished, or empty.
QStringList untranslated(const QString& tsPath) {
    // A file that cannot be opened yields an entry of its own, since an empty list would read as
    // fully translated.
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("(%1 cannot be read)").arg(tsPath)};
    QXmlStreamReader xml(&file);
    QStringList found;
    QString source;
    // The loop also ends at a parse error, because atEnd() is then true; the check after the loop
    // tells the two apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"source") {
            // In a message the source comes before its translation, so it is kept here until the
            // translation element decides whether to report it.
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            // The attribute has to be read first: readElementText() moves the reader on to the end
            // tag, where the attributes are gone.
            const bool unfinished =
                xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            // Plural translations hold their forms in child elements; without this mode they would
            // raise a parse error.
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (unfinished || text.trimmed().isEmpty()) found << source;
        }
    }
    // Malformed XML hides the messages after it, so the error itself counts as a finding.
    if (xml.hasError()) found << QStringLiteral("(%1: %2)").arg(tsPath, xml.errorString());
    return found;
}
} // namespace

// Checks the language from two sides: what the programs print under a given locale, and whether
// the translation files cover every text. The first runs real processes through run(), the second
// reads .ts files through untranslated(), which has a test of its own. The temporary folder is
// shared by the tests, which use different file names in it.
class LanguageTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

private Q_SLOTS:
    void speaksTheLocale_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("expected"); // in standard output and error together
        // A text in the other language that must not appear, so that output mixing both languages
        // fails even when the expected text is there.
        QTest::addColumn<QString>("absent");

        const QStringList ru{"LANG=ru_RU.UTF-8"}, c{"LANG=C.UTF-8"};
        const QStringList help{"--help"};
        QTest::newRow("trlctl --help, ru")
            << "trlctl" << help << ru << 0 << "Использование: trlctl КОМАНДА [параметры]"
            << "Usage";
        QTest::newRow("trlctl --help, C") << "trlctl" << help << c << 0 << "Usage: trlctl COMMAND [options]"
                                          << "Использование";
        QTest::newRow("trlctl --help, en_US")
            << "trlctl" << help << QStringList{"LANG=en_US.UTF-8"} << 0 << "print or save the readings table"
            << "показаний";
        // With all four variables cleared the programs fall back to English, as in the C locale.
        QTest::newRow("trlctl --help, no locale") << "trlctl" << help << QStringList{} << 0 << "Exit codes:"
                                                  << "Коды";
        QTest::newRow("LC_ALL wins over LANG")
            << "trlctl" << help << QStringList{"LC_ALL=ru_RU.UTF-8", "LANG=en_US.UTF-8"} << 0
            << "напечатать или сохранить таблицу показаний"
            << "Usage";
        // The reverse of the row before: LC_ALL must be able to switch Russian off as well as on.
        QTest::newRow("LC_ALL=C wins over LANG=ru")
            << "trlctl" << help << QStringList{"LC_ALL=C.UTF-8", "LANG=ru_RU.UTF-8"} << 0 << "Commands:"
            << "Команды";
        // LC_MESSAGES ranks between the other two; here it has to beat LANG.
        QTest::newRow("LC_MESSAGES") << "trlctl" << help
                                     << QStringList{"LC_MESSAGES=ru_RU.UTF-8", "LANG=C.UTF-8"} << 0
                                     << "Коды завершения"
                                     << "Exit codes";
        QTest::newRow("a language without a translation is English")
            << "trlctl" << help << QStringList{"LANG=de_DE.UTF-8"} << 0 << "Usage: trlctl"
            << "Использование";
        // A command's help: its options and Qt's own lines.
        QTest::newRow("trlctl readings --help, ru")
            << "trlctl" << QStringList{"readings", "--help"} << ru << 0 << "Параметры:"
            << "Options:";
        // Usage errors: ours and the parser's.
        QTest::newRow("unknown command, ru")
            << "trlctl" << QStringList{"bogus"} << ru << 2 << "trlctl: неизвестная команда «bogus»"
            << "unknown command";
        QTest::newRow("unknown command, C")
            << "trlctl" << QStringList{"bogus"} << c << 2 << "trlctl: unknown command 'bogus'"
            << "неизвестная";
        // This message comes from Qt's command line parser, so the row fails if only the program's
        // own texts are translated.
        QTest::newRow("unknown option, ru")
            << "trlctl" << QStringList{"meters", "--bogus"} << ru << 2 << "Неизвестный параметр «bogus»"
            << "Unknown option";
        // 9 lies outside 1..4, so the value is refused as a usage error, with code 2.
        QTest::newRow("option value, ru") << "trlctl" << QStringList{"meters", "--mode", "9"} << ru << 2
                                          << "trlctl meters: --mode принимает 1..4"
                                          << "takes";
        QTest::newRow("trlsim --help, ru") << "trlsim" << help << ru << 0 << "Линия расходомеров ТРЛ"
                                           << "A meter line";
        QTest::newRow("trlsim --help, C") << "trlsim" << help << c << 0 << "A meter line of ТРЛ flowmeters"
                                          << "Линия";
        QTest::newRow("trlsim bad option value, ru")
            << "trlsim" << QStringList{"--meter", "dev=99"} << ru << 2 << "trlsim: неверный --meter «dev=99»"
            << "bad";
        QTest::newRow("trlsim bad --late, ru")
            << "trlsim" << QStringList{"--late", "Z:5"} << ru << 2 << "trlsim: неверный --late «Z:5»"
            << "bad";
        // The missing argument is reported as a usage error, code 2, although the folder does not
        // exist either.
        QTest::newRow("restore without an archive, ru")
            << "trlctl" << QStringList{"restore", "--folder", "/nonexistent"} << ru << 2
            << "trlctl restore: укажите один архив для восстановления"
            << "name one";
        QTest::newRow("trlsim --version, ru")
            << "trlsim" << QStringList{"--version"} << ru << 0 << "Лицензия GPL-3.0-or-later"
            << "License";
        QTest::newRow("trlctl --version, C")
            << "trlctl" << QStringList{"--version", "--folder", "/x"} << c << 0 << "License GPL-3.0-or-later"
            << "Лицензия";
        // The chart is drawn by a program of its own, which speaks the same language.
        QTest::newRow("trlctl chart --help, ru")
            << "trlctl" << QStringList{"chart", "--help"} << ru << 0 << "Рисует график потребления"
            << "Draws";
    }
    void speaksTheLocale() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QStringList, locale);
        QFETCH(int, code);
        QFETCH(QString, expected);
        QFETCH(QString, absent);
        const Run r = run(program, args, locale);
        // The streams are joined so that a row need not say which of them carries its text, and
        // the absent text is looked for in both.
        const QString all = r.out + r.err;
        // The code is checked with the whole output as the message; a bare comparison would show
        // two numbers and hide what the program said.
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + u'\n' + all));
        QVERIFY2(all.contains(expected), qPrintable(all));
        QVERIFY2(!all.contains(absent), qPrintable(all));
    }

    // Every text has its Russian translation: in the .ts files as they are, and as lupdate makes them
    // from the sources now, so that a text added or changed without its translation fails here.
    void everyTextIsTranslated_data() {
        QTest::addColumn<bool>("fromSources");
        QTest::newRow("the .ts files") << false;
        QTest::newRow("the sources as they are now") << true;
    }
    void everyTextIsTranslated() {
        QFETCH(bool, fromSources);
        // The build passes the list as one string with | between the paths.
        for (const QString& ts : QStringLiteral(TRL_TS_FILES).split(u'|')) {
            QString path = ts;
            if (fromSources) {
                // lupdate rewrites the file it is given, so it works on a copy and the source tree
                // stays untouched.
                path = tmp.filePath(QFileInfo(ts).fileName());
                // QFile::copy() refuses to overwrite, so a file of that name has to go first.
                QFile::remove(path);
                QVERIFY(QFile::copy(ts, path));
                // The copy takes over the permissions of its source; from a read-only source tree
                // lupdate could not write to it.
                QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                QProcess lupdate;
                // New texts enter the copy marked unfinished, which is what untranslated() looks
                // for. Texts that left the sources are dropped, so they cannot fail the check.
                lupdate.start(QStringLiteral(TRL_LUPDATE),
                              QStringList{"-locations", "none", "-no-obsolete"} +
                                  QStringLiteral(TRL_LUPDATE_SOURCES).split(u'|') + QStringList{"-ts", path});
                QVERIFY(lupdate.waitForFinished(120000));
                // An exit code means something only after a normal exit, so a crash is ruled out
                // first.
                QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                         lupdate.readAllStandardError().constData());
            }
            const QStringList missing = untranslated(path);
            QVERIFY2(missing.isEmpty(), qPrintable(ts + QStringLiteral(": no translation for:\n") +
                                                   missing.join(QStringLiteral("\n---\n"))));
        }
    }
    // The check itself: a translation left unfinished or empty is found, a finished one is not.
    void untranslatedTextsAreFound() {
        const QString path = tmp.filePath(QStringLiteral("check.ts"));
        // One message for each case: finished, unfinished and empty, unfinished with some text,
        // and finished but holding only a space. The third shows that the mark counts even where
        // text is present, the fourth that blank text counts without the mark.
        writeFile(path,
                  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                  "<TS version=\"2.1\" language=\"ru_RU\"><context><name>Cli</name>\n"
                  "<message><source>done</source><translation>готово</translation></message>\n"
                  "<message><source>new</source><translation type=\"unfinished\"></translation></message>\n"
                  "<message><source>half</source><translation type=\"unfinished\">полу</translation>"
                  "</message>\n"
                  "<message><source>blank</source><translation> </translation></message>\n"
                  "</context></TS>\n");
        // The order is that of the file. The outer parentheses keep the macro from splitting the
        // list at its commas.
        QCOMPARE(untranslated(path), (QStringList{"new", "half", "blank"}));
    }

    // The desktop program's message about a database it cannot read is Russian in every locale; the
    // line trlctl adds is in the locale's language: one language per line, never two in one.
    void russianMessagesStayRussian_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("ownLine");
        QTest::newRow("C") << "C.UTF-8"
                           << "trlctl: database ";
        QTest::newRow("ru") << "ru_RU.UTF-8"
                            << "trlctl: база ";
    }
    void russianMessagesStayRussian() {
        QFETCH(QString, lang);
        QFETCH(QString, ownLine);
        // The file exists but lacks the database header, so reading fails on its content and not
        // on a missing file.
        writeFile(tmp.filePath("data/data.dat"), "not a database\r\n");
        const Run r = run("trlctl", {"readings", "--folder", tmp.path()}, {"LANG=" + lang});
        QCOMPARE(r.code, 1);
        // Empty parts are skipped, or the final line break would make an empty string the last
        // line.
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // At least two lines are needed, one from each speaker; this also guards first() and
        // last() below.
        QVERIFY2(lines.size() >= 2, qPrintable(r.err));
        // Any Cyrillic letter will do: the case is about the language of the line, not its
        // wording.
        QVERIFY2(lines.first().contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))), qPrintable(r.err));
        QVERIFY2(lines.last().startsWith(ownLine), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(LanguageTest)
#include "tst_language.moc"

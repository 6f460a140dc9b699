// What installs: the install tree of this build (or the Debian packages that TRL_DEBS names, as
// scripts/package.sh makes them), unpacked as /usr would be and checked: the files, the command line
// programs free of the GUI libraries, the chart program found from trlctl, the man pages, the metadata.
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The outcome of one program run; -1 stands for a program that did not start, ran too long or
// crashed.
struct Run {
    int code = -1;
    QString out, err;
};
Run run(const QString& program, const QStringList& args,
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(120000)) return r;
    // After a crash exitCode() is not valid, so -1 is set in its place and every check for 0 or 1
    // fails.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

// Builds one install tree in a temporary folder and examines it from there, so nothing is
// installed on the system and no root rights are needed. initTestCase() fills the tree, from
// packages or from the build, and the tests then read it or run programs in it. They write only
// outside the tree, elsewhere in the temporary folder, so they do not depend on each other's
// order.
class PackageTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Stands for the file system root: the installed /usr/bin/trl is usr/bin/trl below it.
    QDir root;
    QStringList debs; // empty: the install tree of this build

    // The path must not begin with a slash, because QDir::filePath() returns an absolute path
    // unchanged and the check would look at the system's own file.
    QString file(const QString& path) const { return root.filePath(path); }

private Q_SLOTS:
    void initTestCase() {
        // Qt Test runs this function first and skips the tests if it fails, so they can rely on a
        // filled tree.
        root.setPath(tmp.filePath("root"));
        const QString given = qEnvironmentVariable("TRL_DEBS");
        if (!given.isEmpty()) {
            for (const QString& deb : QDir(given).entryList({"trl*.deb"}))
                debs << QDir(given).filePath(deb);
            // Exactly the desktop and the tools package; a package left from another build would
            // be unpacked over them and blur the result.
            QCOMPARE(debs.size(), 2);
            for (const QString& deb : debs) {
                // Extraction only: no package is registered and no maintainer script runs.
                const Run x = run("dpkg-deb", {"-x", deb, root.path()});
                QVERIFY2(x.code == 0, qPrintable(x.err));
            }
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DESTDIR is put before the prefix, so files land in root/usr while the install rules
        // still see /usr.
        env.insert("DESTDIR", root.path());
        const Run install = run(TRL_CMAKE, {"--install", TRL_BUILD_DIR, "--prefix", "/usr"}, env);
        QVERIFY2(install.code == 0, qPrintable(install.out + install.err));
    }

    void files() {
        QStringList files;
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << root.relativeFilePath(it.next());
        // This is a minimum: each of these must be there, and further files do not fail the test.
        const QStringList expected = {
            "usr/bin/trl",
            "usr/bin/trlctl",
            "usr/bin/trlsim",
            "usr/libexec/trl/trlctl-chart",
            "usr/share/applications/trl.desktop",
            "usr/share/metainfo/com.example.trl.metainfo.xml",
            "usr/share/bash-completion/completions/trlctl",
            "usr/share/icons/hicolor/scalable/apps/trl.svg",
            "usr/share/man/man1/trl.1.gz",
            "usr/share/man/man1/trlctl.1.gz",
            "usr/share/man/man1/trlsim.1.gz",
            "usr/share/trl/help/help.html",
            "usr/share/trl/template/report1.htm",
            "usr/share/trl/template/report2.htm",
        };
        for (const QString& f : expected)
            QVERIFY2(files.contains(f), qPrintable("missing " + f));
        // The packages keep the examples with the tools, since a server may have only those; a
        // plain install has one documentation folder.
        const QString examples =
            debs.isEmpty() ? "usr/share/doc/trl/examples/" : "usr/share/doc/trl-tools/examples/";
        for (const char* example : {"systemd/trl-poll.service", "systemd/trl-poll.timer",
                                    "cron/trl-poll.crontab", "logrotate/trl-poll"})
            QVERIFY2(files.contains(examples + example), qPrintable("missing " + examples + example));
        for (const char* program :
             {"usr/bin/trl", "usr/bin/trlctl", "usr/bin/trlsim", "usr/libexec/trl/trlctl-chart"})
            QVERIFY(QFileInfo(file(program)).isExecutable());
    }

    // A server that only polls installs trlctl and trlsim without the GUI stack.
    void commandLineProgramsNeedNoGui() {
        const QRegularExpression gui(QStringLiteral("libQt6(Gui|Widgets|Charts|OpenGL|Svg)"));
        for (const char* program : {"usr/bin/trlctl", "usr/bin/trlsim"}) {
            const Run elf = run("readelf", {"-d", file(program)});
            QVERIFY2(elf.code == 0, qPrintable(elf.err));
            // Shows first that readelf did list the libraries; without it, empty or unexpected
            // output would pass the check below.
            QVERIFY2(elf.out.contains("libQt6Core"), qPrintable(elf.out));
            QVERIFY2(!elf.out.contains(gui), qPrintable(program + (u'\n' + elf.out)));
        }
        // A plain install tree has no package dependencies to look at.
        if (debs.isEmpty()) return;
        for (const QString& deb : debs) {
            // Asked for two fields, dpkg-deb prints each with its name; for one it would print the
            // bare value, and the packages could not be told apart below.
            const Run depends = run("dpkg-deb", {"-f", deb, "Package", "Depends"});
            if (depends.out.contains("Package: trl-tools")) {
                QVERIFY2(!depends.out.contains("libqt6widgets6") && !depends.out.contains("libqt6charts6") &&
                             !depends.out.contains("qt6-qpa-plugins"),
                         qPrintable(depends.out));
            } else {
                // The desktop package must require the tools in exactly one version, so that trl
                // and trlctl are upgraded together.
                QVERIFY2(depends.out.contains("libqt6widgets6") && depends.out.contains("trl-tools (= "),
                         qPrintable(depends.out));
                QVERIFY2(!depends.out.contains("qt6-qpa-plugins"), qPrintable(depends.out));
            }
        }
    }

    // Unpacked as /usr would be, trlctl is an installed program: its folder is the user's, made with the
    // shipped templates at its first start; its chart command runs the chart program of libexec/trl.
    void installedTrlctlRuns() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Puts the user's data folder inside the temporary one, so the real one of whoever runs
        // the test is neither read nor changed.
        env.insert("XDG_DATA_HOME", tmp.filePath("xdg"));
        const QString trlctl = file("usr/bin/trlctl");
        const Run version = run(trlctl, {"--version"}, env);
        QCOMPARE(version.code, 0);
        QVERIFY2(version.out.startsWith("trlctl 0.2 (build "), qPrintable(version.out));
        QVERIFY2(version.out.contains("\nLicense GPL-3.0-or-later: "), qPrintable(version.out));
        QVERIFY2(version.out.contains("\nProgram folder: " + tmp.filePath("xdg/trl") +
                                      " (the user's data folder)\n"),
                 qPrintable(version.out));
        // Run for its side effect: the first start fills the data folder. Its exit code is not
        // looked at, only the files it leaves.
        run(trlctl, {"meters"}, env);
        QVERIFY(QFileInfo(tmp.filePath("xdg/trl/template/report2.htm")).isFile());
        QVERIFY(QFileInfo(tmp.filePath("xdg/trl/help/help.html")).isFile());

        const Run help = run(trlctl, {"chart", "--help"}, env);
        QCOMPARE(help.code, 0);
        QVERIFY2(help.out.contains("--series"), qPrintable(help.out + help.err));
        // The chart program lies elsewhere than trlctl, yet draws from trlctl's folder.
        QFile db(tmp.filePath("xdg/trl/data/data.dat"));
        // Opening a file does not create its folders; mkpath() also succeeds when they exist
        // already.
        QVERIFY(QDir().mkpath(QFileInfo(db).path()) && db.open(QIODevice::WriteOnly));
        // A header line, then tab-separated rows with CRLF ends. The two readings, 4.5 at 22:00
        // and 5 at 23:00, belong to the client and meter named in the chart command.
        db.write("Файл данных БД, версия 1\r\n"
                 "1\tиванов\tул. Мира\t1002\t15\t9:50\t01.03.26 22:00\t4.5\t0\t\r\n"
                 "2\tиванов\tул. Мира\t1002\t15\t10:30\t01.03.26 23:00\t5\t0\t\r\n");
        // Closing writes out the buffer, so the chart program finds the complete file.
        db.close();
        const QString png = tmp.filePath("chart.png");
        const Run chart = run(trlctl, {"chart", "--client", "иванов", "--meter", "1002", "--out", png}, env);
        QVERIFY2(chart.code == 0, qPrintable(chart.err));
        // Only a non-empty picture is asked for; its content is not examined.
        QVERIFY(QFileInfo(png).size() > 0);
    }

    // Without the desktop package there is no chart program: trlctl chart says where it comes from.
    void chartWithoutTheDesktopPackage() {
        QDir bin(tmp.filePath("tools-only/usr/bin"));
        // Copies trlctl alone into the same usr/bin layout, so that the libexec folder it would
        // look in beside it does not exist.
        QVERIFY(bin.mkpath("."));
        QVERIFY(QFile::copy(file("usr/bin/trlctl"), bin.filePath("trlctl")));
        const Run chart = run(bin.filePath("trlctl"), {"chart", "--help"});
        QCOMPARE(chart.code, 1);
        // The message must name both the missing program and the package that brings it.
        QVERIFY2(chart.err.contains("trlctl-chart") && chart.err.contains("the package trl"),
                 qPrintable(chart.err));
    }

    void manPagesKeepCyrillicAndSections_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("russian");
        QTest::newRow("trl") << "trl"
                             << "Справка";
        QTest::newRow("trlctl") << "trlctl"
                                << "Сохранить в БД";
        QTest::newRow("trlsim") << "trlsim"
                                << "ТРЛ";
    }
    void manPagesKeepCyrillicAndSections() {
        QFETCH(QString, page);
        QFETCH(QString, russian);
        if (QStandardPaths::findExecutable("man").isEmpty()) QSKIP("man is missing (man-db)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL would override the LANG set next.
        env.remove("LC_ALL");
        // A UTF-8 locale lets man print Cyrillic, and C keeps its headings untranslated.
        env.insert("LANG", "C.UTF-8");
        // Wide lines keep the phrases looked for from being broken across two lines.
        env.insert("MANWIDTH", "200");
        const Run man = run("man", {"-l", "-P", "cat", file("usr/share/man/man1/" + page + ".1.gz")}, env);
        QCOMPARE(man.code, 0);
        QVERIFY2(man.out.contains(russian), qPrintable(man.out));
        // Letters that cannot be shown come out as question marks, in rows for a whole word; a
        // single one may be ordinary punctuation.
        QVERIFY2(!man.out.contains("??"), qPrintable(man.out));
        // The line breaks around a name make it match only as a heading on a line of its own, not
        // as words in the text.
        for (const char* section : {"\nEXIT STATUS\n", "\nFILES\n", "\nEXAMPLES\n", "GPL-3.0-or-later"})
            QVERIFY2(man.out.contains(section), qPrintable(section + (u'\n' + man.out)));
    }

    void desktopEntryAndMetadataAreValid() {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is missing (desktop-file-utils)");
        const Run desktop = run("desktop-file-validate", {file("usr/share/applications/trl.desktop")});
        QVERIFY2(desktop.code == 0 && !desktop.out.contains("error"), qPrintable(desktop.out + desktop.err));
        // By now the desktop entry has passed, so skipping here leaves out only the metadata half.
        if (QStandardPaths::findExecutable("appstreamcli").isEmpty())
            QSKIP("appstreamcli is missing (appstream)");
        // Without network access the result does not depend on whether the addresses in the file
        // can be reached.
        const Run meta = run("appstreamcli", {"validate", "--no-net",
                                              file("usr/share/metainfo/com.example.trl.metainfo.xml")});
        QVERIFY2(meta.code == 0, qPrintable(meta.out + meta.err));
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"

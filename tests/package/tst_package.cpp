// The .deb: what it holds, that its trlctl runs from the unpacked tree and finds its user folder, and
// that its menu entry is valid.
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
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
    if (!p.waitForFinished(240000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

class PackageTest : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString deb;
    QDir root;

private Q_SLOTS:
    void initTestCase() {
        if (QStandardPaths::findExecutable("dpkg-deb").isEmpty())
            QSKIP("dpkg-deb is missing: no package to check");
        // TRL_DEB names a package made elsewhere (scripts/package.sh); else this tree's programs are packed.
        deb = qEnvironmentVariable("TRL_DEB");
        if (deb.isEmpty()) {
            const Run cpack =
                run(TRL_CPACK, {"--config", TRL_CPACK_CONFIG, "-G", "DEB", "-B", tmp.filePath("out")});
            QVERIFY2(cpack.code == 0, qPrintable(cpack.out + cpack.err));
            const QStringList debs = QDir(tmp.filePath("out")).entryList({"trl_*.deb"});
            QCOMPARE(debs.size(), 1);
            deb = tmp.filePath("out/" + debs.first());
        }
        root.setPath(tmp.filePath("root"));
        const Run x = run("dpkg-deb", {"-x", deb, root.path()});
        QVERIFY2(x.code == 0, qPrintable(x.err));
    }

    void files() {
        QStringList files;
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << root.relativeFilePath(it.next());
        files.sort();
        const QStringList expected = {
            "usr/bin/trl",
            "usr/bin/trlctl",
            "usr/bin/trlsim",
            "usr/share/applications/trl.desktop",
            "usr/share/bash-completion/completions/trlctl",
            "usr/share/doc/trl/changelog.gz",
            "usr/share/doc/trl/copyright",
            "usr/share/icons/hicolor/128x128/apps/trl.png",
            "usr/share/icons/hicolor/16x16/apps/trl.png",
            "usr/share/icons/hicolor/256x256/apps/trl.png",
            "usr/share/icons/hicolor/32x32/apps/trl.png",
            "usr/share/icons/hicolor/48x48/apps/trl.png",
            "usr/share/icons/hicolor/64x64/apps/trl.png",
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
        // Whatever else there is are the scheduling examples, under the documentation.
        for (const QString& f : files)
            QVERIFY2(expected.contains(f) || f.startsWith("usr/share/doc/trl/systemd/") ||
                         f.startsWith("usr/share/doc/trl/cron/"),
                     qPrintable("unexpected " + f));
        for (const char* program : {"trl", "trlctl", "trlsim"})
            QVERIFY(QFileInfo(root.filePath(QStringLiteral("usr/bin/") + program)).isExecutable());
    }

    void dependencies() {
        const Run depends = run("dpkg-deb", {"-f", deb, "Depends"});
        for (const char* package :
             {"qt6-translations-l10n", "qt6-qpa-plugins", "libqt6widgets6", "libqt6serialport6"})
            QVERIFY2(depends.out.contains(package), qPrintable(depends.out));
    }

    // Unpacked as /usr would be, trlctl is an installed program: its folder is the user's, made with the
    // shipped templates at its first start.
    void unpackedTrlctlRuns() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", tmp.filePath("xdg"));
        const QString trlctl = root.filePath("usr/bin/trlctl");
        const Run version = run(trlctl, {"--version"}, env);
        QCOMPARE(version.code, 0);
        QVERIFY2(version.out.startsWith("trlctl 0.1 (build "), qPrintable(version.out));
        QVERIFY2(version.out.contains("\nProgram folder: " + tmp.filePath("xdg/trl") +
                                      " (the user's data folder)\n"),
                 qPrintable(version.out));
        run(trlctl, {"meters"}, env);
        QVERIFY(QFileInfo(tmp.filePath("xdg/trl/template/report2.htm")).isFile());
        QVERIFY(QFileInfo(tmp.filePath("xdg/trl/help/help.html")).isFile());
    }

    void menuEntryIsValid() {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is missing (desktop-file-utils)");
        const Run v = run("desktop-file-validate", {root.filePath("usr/share/applications/trl.desktop")});
        QVERIFY2(v.code == 0 && !v.out.contains("error"), qPrintable(v.out + v.err));
    }
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"

// Where SafeWriter writes and what InputFile reads: symlinks, devices, FIFOs, folders and file modes.
#include "inputfile.h"
#include "savefile.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

bool save(const QString& path, const QByteArray& bytes, SafeWriter::Target target = SafeWriter::AnyWritable,
          QString* error = nullptr) {
    SafeWriter w(path, target);
    const bool ok = w.open() && (w.write(bytes), w.commit());
    if (error) *error = w.errorString();
    return ok;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

struct Umask {
    mode_t saved;
    explicit Umask(mode_t m) : saved(::umask(m)) {}
    ~Umask() { ::umask(saved); }
};

// Every file in the folder, hidden ones included: a temporary file left anywhere shows here.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class TestSaveFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString at(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void init() {
        QDir d(dir.path());
        d.removeRecursively();
        QVERIFY(QDir().mkpath(dir.path()));
    }

    // A link (absolute, relative, a chain, dangling) stays a link: its final target gets the new bytes,
    // through a temporary file beside the target, and keeps its mode.
    void symlinksAreFollowed_data() {
        QTest::addColumn<QStringList>("links"); // each link points to the next name; the last is the file
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("absolute") << QStringList{"link.csv", "@/real/data.csv"} << true;
        QTest::newRow("relative chain") << QStringList{"a.csv", "b.csv", "real/data.csv"} << true;
        QTest::newRow("dangling") << QStringList{"link.csv", "real/new.csv"} << false;
    }
    void symlinksAreFollowed() {
        QFETCH(QStringList, links);
        QFETCH(bool, targetExists);
        QVERIFY(QDir().mkpath(at("real")));
        auto resolve = [&](QString name) { return name.startsWith('@') ? dir.path() + name.mid(1) : name; };
        const QString target = at(resolve(links.last()).remove(dir.path() + '/'));
        if (targetExists) {
            writeFile(target, "old");
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup));
        }
        for (int i = 0; i + 1 < links.size(); ++i)
            QCOMPARE(::symlink(QFile::encodeName(resolve(links[i + 1])).constData(),
                               QFile::encodeName(at(links[i])).constData()),
                     0);
        QVERIFY(save(at(links.first()), "new bytes"));
        for (int i = 0; i + 1 < links.size(); ++i)
            QVERIFY2(S_ISLNK(modeOf(at(links[i]))), qPrintable(links[i]));
        QCOMPARE(readFile(target), QByteArray("new bytes"));
        QVERIFY(S_ISREG(modeOf(target)));
        if (targetExists) QCOMPARE(modeOf(target) & 0777, mode_t(0640));
        QCOMPARE(filesIn(at("real")), QStringList{QFileInfo(target).fileName()});
        QVERIFY(SafeWriter::strayTemporaryFiles(at(links.first())).isEmpty());
    }

    // A device or FIFO is never replaced by a plain file: exports write to it as it stands, files the
    // program reads back refuse it, and a folder is refused by all. A FIFO nobody reads fails at once.
    void nonRegularTargets_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("written");
        // A node of the null device in the scratch folder: a fault here must not cost the system its
        // /dev/null.
        QTest::newRow("null device, export") << "null" << int(SafeWriter::AnyWritable) << true;
        QTest::newRow("null device, database") << "null" << int(SafeWriter::RegularOnly) << false;
        QTest::newRow("link to a null device, export") << "nulllink" << int(SafeWriter::AnyWritable) << true;
        QTest::newRow("link to a null device, database")
            << "nulllink" << int(SafeWriter::RegularOnly) << false;
        QTest::newRow("FIFO with a reader, export") << "fifo" << int(SafeWriter::AnyWritable) << true;
        QTest::newRow("FIFO with a reader, database") << "fifo" << int(SafeWriter::RegularOnly) << false;
        QTest::newRow("FIFO without a reader") << "lonefifo" << int(SafeWriter::AnyWritable) << false;
        QTest::newRow("folder") << "folder" << int(SafeWriter::AnyWritable) << false;
    }
    void nonRegularTargets() {
        QFETCH(QString, kind);
        QFETCH(int, target);
        QFETCH(bool, written);
        QString path = at("out.csv");
        int reader = -1;
        if (kind == "null" || kind == "nulllink") {
            const QString node = kind == "null" ? path : at("null");
            if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("no permission to make a device node");
            if (kind == "nulllink") QVERIFY(QFile::link(node, path));
        }
        if (kind == "fifo" || kind == "lonefifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (kind == "fifo") reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        }
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        const mode_t before = modeOf(path);
        QString error;
        QCOMPARE(save(path, "row 1\r\n", SafeWriter::Target(target), &error), written);
        if (!written) QVERIFY(!error.isEmpty());
        QCOMPARE(modeOf(path), before); // still the device, FIFO, link or folder it was
        if (kind == "nulllink") QVERIFY(S_ISCHR(modeOf(at("null"))));
        if (reader >= 0) {
            char buf[64] = {};
            const ssize_t n = ::read(reader, buf, sizeof buf);
            ::close(reader);
            QCOMPARE(QByteArray(buf, int(qMax<ssize_t>(n, 0))),
                     written ? QByteArray("row 1\r\n") : QByteArray());
        }
        const QStringList left = kind == "nulllink" ? QStringList{"null", "out.csv"} : QStringList{"out.csv"};
        QCOMPARE(filesIn(dir.path()), left);
    }

    // A new file gets what the umask allows (client data stays private under umask 077); a replaced
    // file keeps its own mode.
    void modes_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("existing"); // -1: no file yet
        QTest::addColumn<int>("expected");
        QTest::newRow("new, umask 022") << 022 << -1 << 0644;
        QTest::newRow("new, umask 077") << 077 << -1 << 0600;
        QTest::newRow("new, umask 002") << 002 << -1 << 0664;
        QTest::newRow("existing 0604, umask 077") << 077 << 0604 << 0604;
        QTest::newRow("existing 0600, umask 022") << 022 << 0600 << 0600;
    }
    void modes() {
        QFETCH(int, umask);
        QFETCH(int, existing);
        QFETCH(int, expected);
        const QString path = at("clients.csv");
        if (existing >= 0) {
            writeFile(path, "old");
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(existing)), 0);
        }
        Umask mask{mode_t(umask)};
        QVERIFY(save(path, "new"));
        QCOMPARE(int(modeOf(path) & 07777), expected);
    }

    // Only regular files are read: a device, a FIFO (that nobody writes: no hang) or a folder is refused
    // before a byte is read.
    void inputsAreRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens");
        QTest::newRow("file") << "file" << true;
        QTest::newRow("link to a file") << "filelink" << true;
        QTest::newRow("link to /dev/zero") << "zero" << false;
        QTest::newRow("link to /dev/urandom") << "urandom" << false;
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    void inputsAreRegularFiles() {
        QFETCH(QString, kind);
        QFETCH(bool, opens);
        const QString path = at("in.txt");
        if (kind == "file") writeFile(path, "x\r\n");
        if (kind == "filelink") {
            writeFile(at("real.txt"), "x\r\n");
            QVERIFY(QFile::link(at("real.txt"), path));
        }
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "urandom") QVERIFY(QFile::link("/dev/urandom", path));
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "folder") QVERIFY(QDir().mkdir(path));
        InputFile in(path);
        QCOMPARE(in.open(), opens);
        QCOMPARE(in.errorString().isEmpty(), opens);
    }

    // Lines end at CR LF, LF or a lone CR (also across the pieces the file is read in); a line beyond the
    // limit is cut and the rest passed over; a last line without its end is told apart.
    void readLines() {
        const QByteArray longLine(200000, 'z');
        writeFile(at("lines.txt"), "a\r\n\r\nb\nc\r" + longLine + "\r\nd\re");
        InputFile in(at("lines.txt"));
        QVERIFY(in.open());
        QList<QByteArray> lines;
        QList<bool> ended;
        for (QByteArray line; in.readLine(line, 100000);) {
            lines << line;
            ended << in.lineEnded();
        }
        QCOMPARE(lines, (QList<QByteArray>{"a", "", "b", "c", longLine.left(100000), "d", "e"}));
        QCOMPARE(ended, (QList<bool>{true, true, true, true, true, true, false}));
        QVERIFY(!in.failed());
    }
};

QTEST_GUILESS_MAIN(TestSaveFile)
#include "tst_savefile.moc"

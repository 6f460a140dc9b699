// trlsim: a meter line for tests, demos and training, reached over TCP or a pseudo-terminal.

#include "commandline.h"
#include "meterline.h"
#include "trlbuildinfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

const char* kHelp = QT_TRANSLATE_NOOP(
    "Cli", "A meter line of ТРЛ flowmeters, served over TCP (a pass-through server; clients\n"
           "are served one after the other) or over a pseudo-terminal (a serial line).\n"
           "\n"
           "Values (the hour index is (month-1)*744 + (day-1)*24 + hour, the year plays no part):\n"
           "  factory number N   the serial text;  diameter 7: D.0;  address 8: A.0\n"
           "  archive T          1000 + index, two decimals            (index 5 -> 1005.00)\n"
           "  archive Q          100 * dev + index * 1.25, two decimals (dev 1, index 0 -> 100.00)\n"
           "  archive q          index * 0.05, two decimals\n"
           "  current 1 (V)      100 * dev + 0.5;  0 (Vrev) 0.25;  3 (hours) 1234.75;  4 (Q) 3.125\n"
           "  select F5 reply    the index\n"
           "  Every reply is 0x01 and eight characters, the value right-aligned with spaces.\n"
           "  Requests to a device that is not on the line, or with an unknown command, get no reply.\n"
           "\n"
           "Output: the first line names what is served (\"tcp 127.0.0.1:5555\" or \"pty PATH DEVICE\"),\n"
           "then one line per request answered.");

// Every option once, with its meaning, in the order of the help.
struct SimOption {
    const char* name;
    const char* valueName; // nullptr: a switch
    const char* meaning;
};
// readCommandLine() hands this table to the parser, and readLineSetup() and main() ask for the
// values by the same names. The defaults named in the help texts are set there, not here, so a
// change has to be made in both places.
const SimOption kOptions[] = {
    {"tcp", "HOST:PORT",
     QT_TRANSLATE_NOOP("Cli", "Serve over TCP (default 127.0.0.1:5555); PORT 0 picks a free port.")},
    {"pty", "PATH", QT_TRANSLATE_NOOP("Cli", "Serve over a new pseudo-terminal, with a link PATH to it.")},
    {"modem", nullptr,
     QT_TRANSLATE_NOOP(
         "Cli",
         "A Hayes modem in front of the line: \"ATDT...\" gives \"CONNECT 9600\" after --connect-delay, "
         "\"+++\" with --guard ms of silence around it \"OK\", \"ATH\" and other AT commands \"OK\"; a "
         "dropped "
         "line gives \"NO CARRIER\".")},
    {"meter", "FIELDS",
     QT_TRANSLATE_NOOP(
         "Cli",
         "A meter on the line (repeatable); FIELDS are dev=N,serial=S,diam=D,addr=A,reverse=0|1. Defaults: "
         "serial "
         "000123NN (NN = device + 44, so device 1 gives "
         "00012345), diam 50, addr = dev, reverse 1. Without --meter the line holds device 1.")},
    {"missing", "LIST",
     QT_TRANSLATE_NOOP(
         "Cli",
         "Hours that answer 0.00 to T, Q and q, comma separated: H (that hour of every day) or MM-DD-HH.")},
    {"split", "N", QT_TRANSLATE_NOOP("Cli", "Send each reply in N pieces.")},
    {"split-gap", "MS", QT_TRANSLATE_NOOP("Cli", "Pause between the pieces of a split reply (20).")},
    {"delay", "MS", QT_TRANSLATE_NOOP("Cli", "Pause before each reply.")},
    {"garbage", "N", QT_TRANSLATE_NOOP("Cli", "Send N bytes (\"xyz...\") before the start byte.")},
    {"no-start", nullptr, QT_TRANSLATE_NOOP("Cli", "Send replies without the start byte.")},
    {"echo", nullptr, QT_TRANSLATE_NOOP("Cli", "Send the request bytes back before the reply.")},
    {"drop-after", "K",
     QT_TRANSLATE_NOOP(
         "Cli", "Drop the connection after K requests (TCP: close it; pty: the port disappears; modem: \"NO "
                "CARRIER\").")},
    {"baud", "B",
     QT_TRANSLATE_NOOP("Cli", "Pace every byte as on a B-baud line (10 bits a byte); 9600 for a real line.")},
    {"late", "CMD:MS",
     QT_TRANSLATE_NOOP("Cli",
                       "Answer command CMD (N, 7, 8, F5, T, Q, q, 0, 1, 3 or 4) MS ms late (repeatable); "
                       "replies still go out in the order of the requests.")},
    {"silent-after", "K",
     QT_TRANSLATE_NOOP("Cli", "Answer K requests, then nothing more; the line stays open.")},
    {"modem-silent", nullptr, QT_TRANSLATE_NOOP("Cli", "The modem never answers a dial.")},
    {"connect-delay", "MS", QT_TRANSLATE_NOOP("Cli", "Modem: wait before \"CONNECT\" (300).")},
    {"guard", "MS", QT_TRANSLATE_NOOP("Cli", "Modem: guard time around \"+++\" (1000).")},
};

// The trace on standard output ("tcp HOST:PORT", then one line per request, client and modem event) is
// read by tests and scripts: it stays in these words in every locale.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Into a pipe the C library holds output back until its buffer is full; without the flush a
    // script waiting for the first line would not see it in time.
    std::fflush(stdout);
}

// Reads one --meter text into m and returns false for an unknown key, a bad number or a device
// outside 0 to 31. Keys may come in any order, so the values that depend on the device are filled
// in after the loop. An empty text is accepted and leaves the device as m started with it.
bool parseMeter(const QString& meterText, SimMeter& m) {
    bool serialSet = false, addrSet = false;
    for (const QString& part : meterText.split(u',', Qt::SkipEmptyParts)) {
        const QString key = part.section(u'=', 0, 0).trimmed();
        const QString value = part.section(u'=', 1).trimmed();
        bool ok = true;
        if (key == u"dev")
            m.device = value.toInt(&ok);
        else if (key == u"serial")
            m.serial = value, serialSet = true;
        else if (key == u"diam")
            m.diameter = value.toInt(&ok);
        else if (key == u"addr")
            m.address = value.toInt(&ok), addrSet = true;
        else if (key == u"reverse")
            m.reverse = value == u"1";
        else
            ok = false;
        if (!ok) return false;
    }
    if (m.device < 0 || m.device > 31) return false;
    // dev=3 gives 3 + 44 = 47 and the serial 00012347; the largest device, 31, gives 75, so two
    // digits suffice.
    if (!serialSet) m.serial = QStringLiteral("000123%1").arg(m.device + 44, 2, 10, QLatin1Char('0'));
    if (!addrSet) m.address = m.device;
    return true;
}

// Set by the signal handlers and polled by a timer in main(); the type is one that a handler may
// write.
volatile std::sig_atomic_t g_stop = 0;

// Sets up and reads the command line. Returns the exit code when the program ends here (help, version,
// a bad option), nothing when it goes on.
std::optional<int> readCommandLine(QCommandLineParser& p) {
    QCoreApplication::setApplicationVersion(QStringLiteral(TRL_VERSION));
    p.setApplicationDescription(Cli::tr(kHelp));
    addHelpOption(p);
    p.addOption(
        {{QStringLiteral("v"), QStringLiteral("version")}, Cli::tr("Show the version and the build.")});
    for (const SimOption& o : kOptions)
        p.addOption({QString::fromLatin1(o.name), Cli::tr(o.meaning),
                     o.valueName ? QString::fromLatin1(o.valueName) : QString()});
    // parse() leaves the ending of the program to the caller, unlike process(), so a bad option
    // can give code 2 with the help on the error output, while requested help goes to standard
    // output with code 0.
    if (!p.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "trlsim: %s\n\n%s", p.errorText().toUtf8().constData(),
                     helpText(p, QStringLiteral("trlsim")).toUtf8().constData());
        return 2;
    }
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(helpText(p, QStringLiteral("trlsim")).toUtf8().constData(), stdout);
        return 0;
    }
    if (p.isSet(QStringLiteral("version"))) {
        std::fputs(versionText(QStringLiteral("trlsim"), TRL_VERSION, TRL_BUILD).toUtf8().constData(),
                   stdout);
        return 0;
    }
    return std::nullopt;
}

// What the simulated line holds and how it misbehaves.
struct LineSetup {
    QList<SimMeter> meters;
    QSet<QString> missing;
    SimFaults faults;
    SimModem modem;
};

bool readLineSetup(const QCommandLineParser& p, LineSetup& line) {
    for (const QString& meterText : p.values(QStringLiteral("meter"))) {
        SimMeter m;
        if (!parseMeter(meterText, m)) {
            std::fputs(Cli::tr("trlsim: bad --meter '%1'\n").arg(meterText).toUtf8().constData(), stderr);
            return false;
        }
        line.meters.append(m);
    }
    // Without --meter the line holds one meter with the defaults of SimMeter, its serial and
    // address worked out from the device as for the others.
    if (line.meters.isEmpty()) {
        SimMeter m;
        parseMeter(QString(), m);
        line.meters.append(m);
    }
    for (const QString& s : p.value(QStringLiteral("missing")).split(u',', Qt::SkipEmptyParts))
        line.missing.insert(s.trimmed());

    // Gives the fallback when the option is absent, empty or not a whole number.
    auto intOption = [&](const char* name, int fallback) {
        const QString v = p.value(QString::fromLatin1(name));
        bool ok = false;
        const int n = v.toInt(&ok);
        return v.isEmpty() || !ok ? fallback : n;
    };
    line.faults.splitPieces = intOption("split", 1);
    line.faults.splitGapMs = intOption("split-gap", 20);
    line.faults.delayMs = intOption("delay", 0);
    line.faults.garbage = intOption("garbage", 0);
    line.faults.echo = p.isSet(QStringLiteral("echo"));
    line.faults.noStart = p.isSet(QStringLiteral("no-start"));
    line.faults.dropAfter = intOption("drop-after", 0);
    line.faults.baud = intOption("baud", 0);
    line.faults.silentAfter = intOption("silent-after", 0);
    // Compared with regard to case, since Q and q are different requests.
    static const QStringList lateCommands{"N", "7", "8", "F5", "T", "Q", "q", "0", "1", "3", "4"};
    for (const QString& late : p.values(QStringLiteral("late"))) {
        bool ok = false;
        const int ms = late.section(u':', 1).toInt(&ok);
        const QString command = late.section(u':', 0, 0);
        // T:500 gives command T and 500 ms. T alone leaves no number, T:5:6 leaves 5:6, which is
        // not a number, and T:-1 is below zero, so each of these is refused.
        if (!ok || ms < 0 || late.count(u':') != 1 || !lateCommands.contains(command)) {
            std::fputs(Cli::tr("trlsim: bad --late '%1' (CMD:MS, CMD one of %2)\n")
                           .arg(late, lateCommands.join(u", "))
                           .toUtf8()
                           .constData(),
                       stderr);
            return false;
        }
        line.faults.lateMs.insert(command, ms);
    }
    line.modem.enabled = p.isSet(QStringLiteral("modem"));
    line.modem.silent = p.isSet(QStringLiteral("modem-silent"));
    line.modem.connectDelayMs = intOption("connect-delay", 300);
    line.modem.guardMs = intOption("guard", 1000);
    return true;
}

// A system call that failed: what it was for (a text for Cli::tr) and the C library's reason.
void systemError(const char* what) {
    // Kept at once, because the calls that build the message may change errno.
    const int error = errno;
    std::fputs(QStringLiteral("trlsim: %1: %2\n")
                   .arg(Cli::tr(what), QString::fromLocal8Bit(std::strerror(error)))
                   .toUtf8()
                   .constData(),
               stderr);
}

// Serves the line over a new pseudo-terminal with a link `path` to it, until stopped.
int servePty(QCoreApplication& app, const QString& path, LineSetup& setup) {
    // O_NOCTTY keeps the terminal from becoming the controlling one of this process. grantpt() and
    // unlockpt() have to succeed before the other end can be opened.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        systemError(QT_TRANSLATE_NOOP("Cli", "pseudo-terminal"));
        return 1;
    }
    const QByteArray slaveName = ptsname(master);
    // Holding the other end open keeps the line up while no program has the port open, and makes
    // it a raw line from the start.
    const int slave = ::open(slaveName.constData(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        systemError(QT_TRANSLATE_NOOP("Cli", "pseudo-terminal"));
        return 1;
    }
    // Raw mode turns off echo, line editing and the translation of line ends; otherwise the
    // terminal would send replies back to the simulator or change bytes on the way.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // symlink() fails when the name is taken, so a file at the path, such as the link of an
    // earlier run, is removed first.
    QFile::remove(path);
    if (::symlink(slaveName.constData(), QFile::encodeName(path).constData()) != 0) {
        systemError(QT_TRANSLATE_NOOP("Cli", "link"));
        return 1;
    }
    auto* notifier = new QSocketNotifier(master, QSocketNotifier::Read, &app);
    // The callbacks below capture these by reference and do their work during app.exec(), while
    // this function is still active. -1 means that the port has been dropped: sending then does
    // nothing.
    int masterFd = master, slaveFd = slave;
    // The line gets two callbacks: one sends bytes to the other end, one takes the connection
    // down. serveTcp() supplies the same pair for a socket, so one MeterLine class serves both
    // ways.
    auto* line = new MeterLine(
        setup.meters, setup.missing, setup.faults, setup.modem,
        [&masterFd](const QByteArray& b) {
            if (masterFd >= 0) [[maybe_unused]]
                auto n = ::write(masterFd, b.constData(), size_t(b.size()));
        },
        [&] {
            // The port disappears, as an unplugged adapter would.
            notifier->setEnabled(false);
            ::close(masterFd);
            ::close(slaveFd);
            // The notifier was disabled before its descriptor was closed; left active it would
            // watch a number the system may give to another file.
            masterFd = slaveFd = -1;
            QFile::remove(path);
        },
        &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&, line] {
        char buf[512];
        const ssize_t n = ::read(masterFd, buf, sizeof buf);
        if (n > 0) line->received(QByteArray(buf, n));
    });
    // Comes after the link is made, so a script that reads this line can open the port at once.
    say(QStringLiteral("pty %1 %2").arg(path, QString::fromLatin1(slaveName)));
    const int rc = app.exec();
    QFile::remove(path);
    return rc;
}

// Serves the line over TCP at `address` (HOST:PORT), one client after the other, until stopped.
int serveTcp(QCoreApplication& app, const QString& address, LineSetup& setup) {
    // QHostAddress takes a numeric address and looks up no names: localhost gives a null address
    // and is refused. The cut at the first colon leaves room for IPv4 only.
    const QHostAddress host(address.section(u':', 0, 0));
    bool portOk = false;
    const int port = address.section(u':', 1).toInt(&portOk);
    // The range is checked before the cast to 16 bits, where 65536 would become 0 and pick a free
    // port.
    if (host.isNull() || !portOk || port < 0 || port > 65535) {
        std::fputs(Cli::tr("trlsim: bad --tcp '%1'\n").arg(address).toUtf8().constData(), stderr);
        return 2;
    }
    QTcpServer server;
    if (!server.listen(host, quint16(port))) {
        std::fputs(Cli::tr("trlsim: cannot listen on %1: %2\n")
                       .arg(address, server.errorString())
                       .toUtf8()
                       .constData(),
                   stderr);
        return 1;
    }
    // The client being served, null while the line is free; the callbacks, takeNext and the socket
    // handlers all share it.
    QTcpSocket* current = nullptr;
    MeterLine* line = new MeterLine(
        setup.meters, setup.missing, setup.faults, setup.modem,
        [&current](const QByteArray& b) {
            // flush() tries to send at once rather than when control is back in the event loop,
            // which helps to keep the timing of split and paced replies.
            if (current) current->write(b), current->flush();
        },
        [&current] {
            // abort() closes without waiting for unsent data; the disconnected handler below then
            // frees the line.
            if (current) current->abort();
        },
        &app);
    // Takes the next waiting client unless one is being served; others stay in the server's queue.
    // It is a named std::function because the disconnected handler inside it has to schedule it
    // again: newConnection was already emitted for those who waited and does not come back.
    std::function<void()> takeNext = [&] {
        if (current || !server.hasPendingConnections()) return;
        current = server.nextPendingConnection();
        // Paced bytes go out one by one, as on a line, not held back to fill a segment.
        current->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        line->reset();
        say(QStringLiteral("client %1:%2").arg(current->peerAddress().toString()).arg(current->peerPort()));
        QObject::connect(current, &QTcpSocket::readyRead, &app, [&] { line->received(current->readAll()); });
        QObject::connect(current, &QTcpSocket::disconnected, &app, [&] {
            say(QStringLiteral("client gone"));
            // Deleted later, as the socket is still emitting the signal this handler answers.
            current->deleteLater();
            current = nullptr;
            line->reset();
            // A zero timer lets this handler return before the next client is taken.
            QTimer::singleShot(0, &app, takeNext);
        });
    };
    QObject::connect(&server, &QTcpServer::newConnection, &app, takeNext);
    // With port 0 the system chose the port, so the real number is asked from the server.
    say(QStringLiteral("tcp %1:%2").arg(server.serverAddress().toString()).arg(server.serverPort()));
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Comes before the options are read, since their help texts are translated there.
    installCommandLineTranslation(app);
    QCommandLineParser p;
    if (const auto code = readCommandLine(p)) return *code;
    LineSetup setup;
    if (!readLineSetup(p, setup)) return 2;

    // quit() must not be called from a signal handler, so the handler only sets the flag; the
    // timer below sees it within about 50 ms and leaves the event loop, which lets servePty()
    // remove its link.
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, &app, [] {
        if (g_stop) QCoreApplication::quit();
    });
    stopper.start(50);

    // --pty wins when both are given; with neither, the line is served over TCP at the default
    // address.
    if (p.isSet(QStringLiteral("pty"))) return servePty(app, p.value(QStringLiteral("pty")), setup);
    return serveTcp(app,
                    p.isSet(QStringLiteral("tcp")) ? p.value(QStringLiteral("tcp"))
                                                   : QStringLiteral("127.0.0.1:5555"),
                    setup);
}

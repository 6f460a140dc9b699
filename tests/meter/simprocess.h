#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

// A trlsim process for one test: started with the given options, it tells what it serves on its first
// line ("tcp 127.0.0.1:PORT" or "pty PATH DEVICE").
class SimProcess {
public:
    ~SimProcess() { stop(); }

    bool start(const QStringList& args) {
        const QString bin = qEnvironmentVariable("TRL_BIN_DIR") + QStringLiteral("/trlsim");
        proc.setProgram(bin);
        proc.setArguments(args);
        proc.setProcessChannelMode(QProcess::SeparateChannels);
        proc.start();
        if (!proc.waitForStarted(5000)) return false;
        QElapsedTimer t;
        t.start();
        while (!proc.canReadLine() && t.elapsed() < 5000)
            proc.waitForReadyRead(100);
        if (!proc.canReadLine()) return false;
        firstLine = QString::fromUtf8(proc.readLine()).trimmed();
        if (firstLine.startsWith(QStringLiteral("tcp "))) port = firstLine.section(u':', -1).toInt();
        return true;
    }
    // Starts a TCP server on a free loopback port.
    bool startTcp(const QStringList& extra = {}) {
        return start(QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")} + extra);
    }
    // Starts a serial line whose port is COM1 of `programFolder` (the link dev/com1).
    bool startPty(const QString& programFolder, const QStringList& extra = {}) {
        QDir(programFolder).mkpath(QStringLiteral("dev"));
        return start(QStringList{QStringLiteral("--pty"), programFolder + QStringLiteral("/dev/com1")} +
                     extra);
    }
    QString tcpText(int device = 1, bool reverse = true) const {
        return QStringLiteral("TCP/IP;127.0.0.1:%1;%2;%3").arg(port).arg(device).arg(reverse ? 1 : 0);
    }
    // Lines the simulator printed for the requests it answered so far.
    QStringList requestLines() {
        proc.waitForReadyRead(50);
        seen += QString::fromUtf8(proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        return seen;
    }
    // The archive hour indexes the simulator was asked to select.
    QList<int> selectedIndexes() {
        QList<int> out;
        static const QRegularExpression select(QStringLiteral("select (\\d+)"));
        for (const QString& line : requestLines()) {
            const auto m = select.match(line);
            if (m.hasMatch()) out << m.captured(1).toInt();
        }
        return out;
    }
    void stop() {
        if (proc.state() == QProcess::NotRunning) return;
        proc.terminate();
        if (!proc.waitForFinished(3000)) proc.kill(), proc.waitForFinished(1000);
    }

    QProcess proc;
    QString firstLine;
    QStringList seen;
    int port = 0;
};

// A port on the loopback address where nothing listens.
inline int unusedLoopbackPort() {
    QTcpServer s;
    s.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return s.serverPort(); // closed when `s` goes, so nothing listens there any more
}

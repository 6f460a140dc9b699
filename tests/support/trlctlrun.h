#pragma once

// Runs the built trlctl (TRL_BIN_DIR) as a user runs it.

#include <QProcess>
#include <QString>
#include <QStringList>

struct TrlctlRun {
    int code = -1; // -1: it did not finish within two minutes
    QString out, err;
};

inline TrlctlRun trlctl(const QStringList& args) {
    QProcess p;
    p.start(qEnvironmentVariable("TRL_BIN_DIR") + QStringLiteral("/trlctl"), args);
    TrlctlRun r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// Where trlctl poll writes its protocol: a log file (--log), appended to, or standard error. Each line
// starts with the date and time ("dd.mm.yy hh:mm:ss"), then the line it belongs to when several lines
// are polled at once, so a night's log reads on its own. Lines come from several engine threads; each is
// written whole. Every write is checked.
class ProtocolOutput {
public:
    // Opens the log for appending; without a path the protocol goes to standard error. False (with the
    // system's reason in `error`) when the file cannot be opened.
    bool open(const QString& path, QString* error);
    // Writes one protocol line: `message` without a time stamp of its own; `line` names the meter line
    // (empty: none).
    void write(const QString& message, const QString& line = QString());
    // A write has failed (the protocol is incomplete).
    bool failed() const;
    QString errorString() const;
    bool toFile() const { return m_file.isOpen(); }

    // The message of an engine protocol line ("hh:mm:ss: message").
    static QString messageOf(const QString& protocolLine);

private:
    mutable QMutex m_mutex;
    QFile m_file;
    bool m_failed = false;
    QString m_error;
};

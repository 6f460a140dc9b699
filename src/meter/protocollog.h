#pragma once

#include <QObject>
#include <QStringList>

class Clock;

// The protocol of the meter commands as the operator keeps it: one line per step, the time of day, ": " and
// the message. It is the operator's only view of what happened on the line; the import window shows it,
// trlctl prints it. Lines made by an engine arrive stamped already (append); the window's own steps are
// stamped here (AddProtocolLine).
class ProtocolLog : public QObject {
    Q_OBJECT
public:
    explicit ProtocolLog(const Clock& clock, QObject* parent = nullptr);

    void AddProtocolLine(const QString& message);
    void append(const QString& line);
    void clear();
    const QStringList& lines() const { return m_lines; }
    // The messages without their time stamps (what tests and scripts compare).
    QStringList messages() const;
    // Writes the lines to a text file (UTF-8, CR LF), replacing it atomically; false when it cannot.
    bool save(const QString& path) const;

Q_SIGNALS:
    void lineAdded(const QString& line);
    void cleared();

private:
    const Clock& m_clock;
    QStringList m_lines;
};

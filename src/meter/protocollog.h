#pragma once

#include <QObject>
#include <QStringList>

class Clock;

// The protocol of the meter commands: one line per step, the time of day, ": " and the message. It is the
// operator's only view of what happened on the line; the import window shows it, trlctl prints it.
class ProtocolLog : public QObject {
    Q_OBJECT
public:
    explicit ProtocolLog(const Clock& clock, QObject* parent = nullptr);

    void AddProtocolLine(const QString& message);
    void clear();
    const QStringList& lines() const { return m_lines; }
    // The messages without their time stamps (what tests and scripts compare).
    QStringList messages() const;

Q_SIGNALS:
    void lineAdded(const QString& line);
    void cleared();

private:
    const Clock& m_clock;
    QStringList m_lines;
};

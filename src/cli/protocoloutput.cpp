#include "protocoloutput.h"

#include "command.h"

#include <QDateTime>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool ProtocolOutput::open(const QString& path, QString* error) {
    if (path.isEmpty()) return true;
    // Append: the log of every night stays, one after the other. The system appends (O_APPEND), so
    // nothing seeks: a device or a pipe as the log (/dev/null, /dev/stderr) is written as it is, where
    // QFile's own append would try to seek to its end.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_file.setFileName(path);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (error) *error = m_file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

void ProtocolOutput::write(const QString& message, const QString& line) {
    QString text = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy hh:mm:ss"));
    if (!line.isEmpty()) text += QStringLiteral(" [") + line + u']';
    text += QStringLiteral(": ") + message;
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen()) {
        if (!printErr(text + u'\n')) m_failed = true;
        return;
    }
    if (m_failed) return;
    const QByteArray bytes = text.toUtf8() + "\r\n";
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        m_failed = true;
        m_error = m_file.errorString();
    }
}

bool ProtocolOutput::failed() const {
    QMutexLocker lock(&m_mutex);
    return m_failed;
}

QString ProtocolOutput::errorString() const {
    QMutexLocker lock(&m_mutex);
    return m_error;
}

QString ProtocolOutput::messageOf(const QString& protocolLine) {
    const qsizetype at = protocolLine.indexOf(QStringLiteral(": "));
    return at < 0 ? protocolLine : protocolLine.mid(at + 2);
}

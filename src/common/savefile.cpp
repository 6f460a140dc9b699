#include "savefile.h"

#include <atomic>

namespace {
std::atomic<int> g_failCommits{0};
constexpr qsizetype kBufferLimit = 1 << 20;
} // namespace

SafeWriter::SafeWriter(const QString& path) : m_file(path) {}

SafeWriter::~SafeWriter() {
    if (m_file.isOpen()) m_file.cancelWriting();
}

bool SafeWriter::open() {
    m_ok = m_file.open(QIODevice::WriteOnly);
    return m_ok;
}

void SafeWriter::flushBuffer() {
    if (m_buffer.isEmpty()) return;
    if (m_ok && m_file.write(m_buffer) != m_buffer.size()) m_ok = false;
    m_buffer.clear();
}

void SafeWriter::write(const QByteArray& bytes) {
    if (m_buffer.isEmpty() && bytes.size() >= kBufferLimit) {
        // Large blocks go straight to the file.
        if (m_ok && m_file.write(bytes) != bytes.size()) m_ok = false;
        return;
    }
    m_buffer += bytes;
    if (m_buffer.size() >= kBufferLimit) flushBuffer();
}

void SafeWriter::writeLine(const QByteArray& line) {
    m_buffer += line;
    m_buffer += "\r\n";
    if (m_buffer.size() >= kBufferLimit) flushBuffer();
}

bool SafeWriter::commit() {
    if (!m_file.isOpen()) return false;
    flushBuffer();
    int pending = g_failCommits.load();
    while (pending > 0 && !g_failCommits.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending > 0) m_ok = false;
    // Small files sit in the device's buffer until here. QSaveFile::commit() writes that buffer out on
    // closing but does not look at the result, so a full disk would put an empty file in place of the
    // good one and call it a success: write it out first and look.
    if (m_ok && !m_file.flush()) m_ok = false;
    if (!m_ok) {
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return m_file.commit();
}

QString SafeWriter::errorString() const {
    return m_file.errorString();
}

void SafeWriter::failNextCommits(int count) {
    g_failCommits = count;
}

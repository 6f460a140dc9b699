/*
 * Opens a path for reading only if it names a regular file, checking both before and after the
 * open, and leaves the opened file's data in st. A later stat can be compared with it through
 * same.
 */
#include "regularfile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace RegularFile {

namespace {
void say(QString* error, const QString& text) {
    if (error) *error = text;
}
QString notRegular() {
    return QStringLiteral("not a regular file");
}
} // namespace

int open(const QString& path, struct stat& st, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    // Checked before opening, since merely opening a device can have effects.
    if (::stat(name.constData(), &st) != 0) {
        say(error, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        say(error, notRegular());
        return -1;
    }
    // If a FIFO took the path's place since the check, a blocking open would wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        say(error, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    // Asks the descriptor, not the path, which may name another file by now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        say(error, notRegular());
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool same(const struct stat& a, const struct stat& b) {
    // Device and inode tell which file it is, size and modification time whether it changed.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

Closer::~Closer() {
    if (fd >= 0) ::close(fd);
}

} // namespace RegularFile

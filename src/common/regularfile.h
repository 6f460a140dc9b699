#pragma once

#include <QString>
#include <sys/stat.h>

// A file the program reads its own data from is opened only when it is a regular file: a device
// (/dev/zero, /dev/urandom) would be read without end, a FIFO would wait for a writer forever.
namespace RegularFile {

// Opens the file for reading; -1, with the reason in `error` when given, when it is missing, cannot be read
// or is no regular file. The path is looked at before it is opened (opening some devices has effects of
// its own: a tape rewinds), the opened file is checked again (the name may have changed hands), and the
// open never waits. `st` is the opened file's status.
int open(const QString& path, struct stat& st, QString* error = nullptr);

// Whether two looks at a file saw the same contents: same file, size and modification time.
bool same(const struct stat& a, const struct stat& b);

// Closes a descriptor when it goes out of scope.
struct Closer {
    explicit Closer(int descriptor) : fd(descriptor) {}
    int fd;
    ~Closer();
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
};

} // namespace RegularFile

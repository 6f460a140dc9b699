#pragma once

#include <QtGlobal>
#include <cstring>

// Finding the lines of a database file's bytes: a line break is CR or LF.
namespace LineScan {

inline bool isBreak(char c) {
    return c == '\r' || c == '\n';
}

// The line breaks of a run of bytes, in order, found by memchr. The next LF is kept once found, so that
// a run of lone CRs (or of LFs without CR) is searched through once, not once for each line.
class Breaks {
public:
    Breaks(const char* begin, const char* end) : m_end(end), m_lf(find(begin, '\n', end)) {}
    // The first CR or LF at or after `at`; the end when there is none.
    const char* next(const char* at) {
        if (m_lf < at) m_lf = find(at, '\n', m_end);
        return find(at, '\r', m_lf);
    }

private:
    static const char* find(const char* from, char c, const char* end) {
        const void* found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    }
    const char* m_end;
    const char* m_lf;
};

// Where lines start in a run of bytes: a byte that is no line break right after one that is. `before`
// tells whether the byte before the run was a line break. Counts the starts and gives the offset of the
// first (-1 when there is none).
struct LineStarts {
    qint64 count = 0;
    qint64 first = -1;
};
inline LineStarts countLineStarts(const char* p, qint64 n, bool before) {
    LineStarts out;
    const char* const end = p + n;
    Breaks breaks(p, end);
    bool afterBreak = before;
    for (const char* at = p; at < end;) {
        if (isBreak(*at)) { // the LF of a CR LF, empty lines: a byte each, no search
            afterBreak = true;
            ++at;
            continue;
        }
        if (afterBreak) {
            if (out.first < 0) out.first = at - p;
            ++out.count;
        }
        const char* const stop = breaks.next(at);
        if (stop == end) break;
        afterBreak = true;
        at = stop + 1;
    }
    return out;
}

} // namespace LineScan

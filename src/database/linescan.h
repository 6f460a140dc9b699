#pragma once

#include <QtGlobal>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finding line ends and field separators in a database file 64 bytes at a time: a bit mask per block
// instead of a call per field, which is what a load of a million lines spends most of its reading on.
namespace LineScan {

constexpr int kBlock = 64;

// Bit i is set where p[i] is one of a, b and c; p must have 64 readable bytes.
inline quint64 mask3(const char* p, char a, char b, char c) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    quint64 m = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const __m128i e =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
        m |= quint64(quint32(_mm_movemask_epi8(e)) & 0xFFFFu) << (16 * k);
    }
    return m;
#else
    quint64 m = 0;
    for (int i = 0; i < kBlock; ++i)
        if (p[i] == a || p[i] == b || p[i] == c) m |= quint64(1) << i;
    return m;
#endif
}

// Line breaks (CR or LF) of a 64-byte block.
inline quint64 breaks(const char* p) {
    return mask3(p, '\r', '\n', '\n');
}

// Bits below `n` (n at most 64).
inline quint64 lowBits(int n) {
    return n >= 64 ? ~quint64(0) : (quint64(1) << n) - 1;
}

// Where lines start in a run of bytes: a byte that is no line break right after one that is. `before`
// tells whether the byte before the run was a line break. Counts the starts and gives the offset of the
// first (-1 when there is none). The run must be followed by 64 readable bytes (padding).
struct LineStarts {
    qint64 count = 0;
    qint64 first = -1;
};
inline LineStarts countLineStarts(const char* p, qint64 n, bool before) {
    LineStarts out;
    quint64 carry = before ? 1 : 0;
    for (qint64 at = 0; at < n; at += kBlock) {
        const int valid = int(qMin<qint64>(kBlock, n - at));
        const quint64 b = breaks(p + at) & lowBits(valid);
        const quint64 starts = ~b & ((b << 1) | carry) & lowBits(valid);
        carry = (b >> (valid - 1)) & 1;
        if (starts) {
            if (out.first < 0) out.first = at + __builtin_ctzll(starts);
            out.count += __builtin_popcountll(starts);
        }
    }
    return out;
}

} // namespace LineScan

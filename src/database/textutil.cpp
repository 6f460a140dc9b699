/*
 * Turns text into numbers and yes/no values and back, cuts UTF-8 text at a byte limit and picks
 * single fields out of separated text. TextToNumber tries plainDecimal on short texts first and
 * otherwise scans the text into a buffer that from_chars can read. The QString forms of the number
 * functions and cutText go through the byte versions, while ExtractField and upperText work on the
 * QString itself. Nothing is kept between calls, and text that is no number gives an empty
 * optional.
 */
#include "textutil.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>

qsizetype utf8CutLength(QByteArrayView text, qsizetype maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // A negative limit counts as 0. Since the text is longer than n here, text[n] below is a valid
    // byte.
    qsizetype n = qMax<qsizetype>(0, maxBytes);
    // Back up over continuation bytes: the letter that starts before them would be split.
    qsizetype k = n;
    // Example: "aД" is the bytes 61 D0 94. With a limit of 2, k steps back from 94 to D0 at 1;
    // that letter needs 2 bytes and would end at 3, past the limit, so the result is 1. If the cut
    // already falls on the start of a letter, k stays at n.
    while (k > 0 && (quint8(text[k]) & 0xC0) == 0x80)
        --k;
    // k is the start of the letter at the cut (or 0). Keep it only if it ends before n.
    if (k < n) {
        const quint8 lead = quint8(text[k]);
        qsizetype len = 1;
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        if (k + len <= n) return n; // stray continuation bytes, not a split letter
    }
    return k;
}

QByteArray cutUtf8(QByteArrayView text, qsizetype maxBytes) {
    return text.first(utf8CutLength(text, maxBytes)).toByteArray();
}

QString cutText(const QString& text, qsizetype maxBytes) {
    // One UTF-16 unit gives at most 3 bytes of UTF-8, so 10 units surely fit into 30 bytes and the
    // conversion can be skipped.
    if (text.size() * 3 <= maxBytes) return text;
    const QByteArray u = text.toUtf8();
    if (u.size() <= maxBytes) return text;
    return QString::fromUtf8(cutUtf8(u, maxBytes));
}

QByteArray upperUtf8(QByteArrayView text) {
    bool ascii = true;
    bool lower = false;
    for (char c : text) {
        if (quint8(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'a' && c <= 'z') lower = true;
    }
    // For pure ASCII the upper case is a shift by 32 ('a' 97 to 'A' 65), which spares the round
    // trip through QString. One byte from 0x80 up sends the whole text the Unicode way.
    if (ascii) {
        QByteArray out = text.toByteArray();
        if (lower)
            for (char& c : out)
                if (c >= 'a' && c <= 'z') c = char(c - 32);
        return out;
    }
    return QString::fromUtf8(text).toUpper().toUtf8();
}

QString upperText(const QString& text) {
    return text.toUpper();
}

namespace {
// Plain decimals ("12", "-0.5", "1234:56") with at most 15 digits read exactly as a whole number divided
// by a power of ten: both are exact doubles, so the quotient is the correctly rounded value, the same
// as the general reader gives. Anything else goes the general way.
std::optional<double> plainDecimal(QByteArrayView text) {
    static constexpr double kPow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    qint64 mantissa = 0;
    // decimals stays -1 until a point is met and then counts the digits behind it. "-12:5" gives
    // mantissa 125 and decimals 1, so 125 / 10 = 12.5, returned as -12.5. A second point ends the
    // attempt.
    int digits = 0, decimals = -1;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Leading zeros count towards the 15 as well. The limit also keeps decimals within the
            // table of powers.
            if (++digits > 15) return std::nullopt;
            mantissa = mantissa * 10 + (c - '0');
            if (decimals >= 0) ++decimals;
        } else if ((c == '.' || c == ',' || c == ':') && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    double v = double(mantissa);
    if (decimals > 0) v /= kPow10[decimals];
    return negative ? -v : v;
}
} // namespace

std::optional<double> TextToNumber(QByteArrayView text) {
    // 17 characters are a sign, 15 digits and a point, the longest text plainDecimal can accept.
    // Its empty result is no verdict: the text still goes through the full scan below.
    if (!text.isEmpty() && text.size() <= 17)
        if (const auto v = plainDecimal(text)) return v;
    char buf[64];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buf)) {
        if (text.size() < qsizetype(sizeof buf)) return std::nullopt;
        // Long texts are rare; check them the slow way.
        QByteArray copy = text.toByteArray();
        for (char& c : copy)
            if (c == ':' || c == ',') c = '.';
        bool ok = false;
        const double v = copy.toDouble(&ok);
        if (!ok || !std::isfinite(v)) return std::nullopt;
        // toDouble accepts blanks and "inf"; refuse what a plain scan refuses.
        for (char c : copy)
            if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'))
                return std::nullopt;
        return v;
    }
    // Each character read puts at most one into buf, and the text is shorter than buf here, so the
    // copy cannot overrun it.
    qsizetype n = 0;
    qsizetype i = 0;
    const qsizetype len = text.size();
    if (text[i] == '+' || text[i] == '-') {
        // from_chars refuses a leading plus, so it is dropped. In the exponent a plus is allowed
        // and is copied as it stands.
        if (text[i] == '-') buf[n++] = '-';
        ++i;
    }
    int digits = 0, points = 0;
    for (; i < len; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            buf[n++] = c;
        } else if (c == '.' || c == ',' || c == ':') {
            if (++points > 1) return std::nullopt;
            buf[n++] = '.';
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    // The scan stopped at a character that is neither digit nor point; only an exponent may
    // follow, and it needs at least one digit: "5e" and "5 " both fail.
    if (i < len) {
        if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
        buf[n++] = 'e';
        ++i;
        if (i < len && (text[i] == '+' || text[i] == '-')) buf[n++] = text[i++];
        int expDigits = 0;
        for (; i < len; ++i) {
            const char c = text[i];
            if (c < '0' || c > '9') return std::nullopt;
            buf[n++] = c;
            ++expDigits;
        }
        if (expDigits == 0) return std::nullopt;
    }
    double v = 0;
    const auto r = std::from_chars(buf, buf + n, v);
    // A value beyond the range of double, such as "1e999", is reported through ec and counts as no
    // number.
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> TextToNumber(const QString& text) {
    return TextToNumber(QByteArrayView(text.toUtf8()));
}

QByteArray numberToUtf8(double x) {
    if (x == 0) x = 0; // no "-0"
    // As printf's "%.15g" writes it, several times faster: a million increments are written per pass.
    char buf[40];
    // The longest result has a sign, 15 digits, a point and either an exponent or a few leading
    // zeros, well under 40 characters. Rounding to 15 digits also hides binary noise: 0.1 + 0.2 is
    // written as 0.3.
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15).ptr;
    return QByteArray(buf, end - buf);
}

QString NumberToText(double x) {
    return QString::fromLatin1(numberToUtf8(x));
}

// The result is a view into the caller's bytes and is valid only as long as they are. With ';' the
// text "12;;7" gives "12", an empty field and "7" for n from 1 to 3, and nothing for 4. Without a
// separator n is not looked at, so even 0 returns the whole text.
QByteArrayView extractField(QByteArrayView text, int n, char sep) {
    if (!text.contains(sep)) return text;
    if (n < 1) return {};
    qsizetype start = 0;
    for (int field = 1;; ++field) {
        const qsizetype end = text.indexOf(sep, start);
        if (field == n) return text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (end < 0) return {};
        start = end + 1;
    }
}

QString ExtractField(const QString& text, int n, QChar sep) {
    if (!text.contains(sep)) return text;
    if (n < 1) return {};
    const QStringList parts = text.split(sep);
    return n <= parts.size() ? parts[n - 1] : QString();
}

bool TextToBool(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ') continue;
        // A letter outside the basic plane takes two UTF-16 units, which must stay together for
        // toLower. Only this first non-blank character decides, so "Yes" and "true" are both yes;
        // a tab is not skipped and gives no.
        QString first = text.mid(i, text[i].isHighSurrogate() ? 2 : 1).toLower();
        return first == u"1" || first == u"y" || first == u"t" || first == u"д";
    }
    return false;
}

QString BoolToText(bool flag, BoolStyle style) {
    if (style == BoolStyle::Digit) return flag ? QStringLiteral("1") : QStringLiteral("0");
    return flag ? QStringLiteral("Да") : QStringLiteral("Нет");
}

double roundHalfEven(double x) {
    // nearbyint follows the current rounding mode; in the default one 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(x);
}

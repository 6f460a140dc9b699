#pragma once

#include <cstddef>
#include <string_view>

// Which cell texts a workbook holds as numbers. Plain C++ on purpose: the benchmark's libxlsxwriter
// program, built without Qt, applies the same rule.
namespace XlsxNumber {

inline constexpr int kMaxDecimals = 14;
// A double holds 15 significant decimal digits exactly; with a sign and a decimal separator its text has
// at most 17 bytes.
inline constexpr int kExactDigits = 15;
inline constexpr std::size_t kTextMax = kExactDigits + 2;

// A cell is a number only when the number, shown with the decimals the text had, gives the same text
// back: "12.5", "12,50", "-3", "0". Texts a number would change stay texts: "007" and "00123" (meter
// numbers), "+5", ".5", "1e5", "-0", more than 15 digits, and "12:30" (run hours, not a decimal).
// Returns the number of decimals, or -1 for a text.
inline int decimals(std::string_view s) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t n = s.size();
    if (n == 0 || n > kTextMax) return -1;
    std::size_t i = s[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    bool nonZero = false;
    while (i < n && isDigit(s[i]))
        nonZero |= s[i++] != '0';
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0')) return -1;
    int decimals = 0;
    if (i < n) {
        if (s[i] != '.' && s[i] != ',') return -1;
        const std::size_t fracStart = ++i;
        while (i < n && isDigit(s[i]))
            nonZero |= s[i++] != '0';
        decimals = int(i - fracStart);
        if (i < n || decimals == 0) return -1;
    }
    if (intDigits + std::size_t(decimals) > std::size_t(kExactDigits) || decimals > kMaxDecimals) return -1;
    if (intStart == 1 && !nonZero) return -1; // "-0"
    return decimals;
}

} // namespace XlsxNumber

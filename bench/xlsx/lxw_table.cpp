// The yardstick for our workbook writer: the same table written by libxlsxwriter. Reads the table as
// trlctl writes it to .txt (a title line, then tab-separated rows, the first of them the column titles)
// and writes it as a workbook with the same cells as ours: column titles bold, the first row frozen with
// an autofilter, numbers as numbers with the decimals their text had, reading times as dates, every other
// text as a string (shared strings, libxlsxwriter's default; inline in constant_memory mode).
// With "read" instead of the workbook's name it reads and converts the cells and writes nothing (the
// baseline). Built by bench/xlsx/run.sh against Debian's libxlsxwriter-dev; no part of the program.
// Usage: lxw_table in.txt (out.xlsx [constant] | read)
#include "xlsxnumber.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Days from 1970-01-01 of a civil date.
long daysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + long(doe) - 719468;
}

int two(const char* p) {
    return isDigit(p[0]) && isDigit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0') : -1;
}

// "dd.mm.yy hh:mm" as days since 30.12.1899; false for any other text.
bool readingTime(std::string_view s, double& days) {
    if (s.size() != 14 || s[2] != '.' || s[5] != '.' || s[8] != ' ' || s[11] != ':') return false;
    const int d = two(&s[0]), m = two(&s[3]), y = two(&s[6]), h = two(&s[9]), mi = two(&s[12]);
    if (d < 1 || d > 31 || m < 1 || m > 12 || y < 0 || h < 0 || h > 23 || mi < 0 || mi > 59) return false;
    const long year = y < 70 ? 2000 + y : 1900 + y;
    days = double(daysFromCivil(year, unsigned(m), unsigned(d)) + 25569) + (h * 60 + mi) / 1440.0;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s in.txt (out.xlsx [constant] | read)\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    const bool write = std::strcmp(argv[2], "read") != 0;
    lxw_workbook_options options = {};
    options.constant_memory = argc > 3 && std::strcmp(argv[3], "constant") == 0;
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* book = write ? workbook_new_opt(argv[2], &options) : nullptr;
    lxw_worksheet* sheet = write ? workbook_add_worksheet(book, "Readings") : nullptr;

    lxw_format* bold = nullptr;
    lxw_format* time = nullptr;
    std::vector<lxw_format*> numbers(XlsxNumber::kMaxDecimals + 1, nullptr);
    if (write) {
        bold = workbook_add_format(book);
        format_set_bold(bold);
        std::string pattern = "0";
        for (int d = 0; d <= XlsxNumber::kMaxDecimals; ++d) {
            numbers[size_t(d)] = workbook_add_format(book);
            format_set_num_format(numbers[size_t(d)], pattern.c_str());
            pattern += d == 0 ? ".0" : "0";
        }
        time = workbook_add_format(book);
        format_set_num_format(time, "dd.mm.yy hh:mm");
    }
    double sum = 0; // what the cells come to when nothing is written, so that none is left unread

    char* line = nullptr;
    size_t cap = 0;
    ssize_t len = getline(&line, &cap, in); // the table's title
    lxw_row_t row = 0;
    lxw_col_t cols = 0;
    std::string cell;
    while ((len = getline(&line, &cap, in)) > 0) {
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            line[--len] = '\0';
        const std::string_view text(line, size_t(len));
        lxw_col_t col = 0;
        for (size_t at = 0; at <= text.size(); ++col) {
            size_t tab = text.find('\t', at);
            if (tab == std::string_view::npos) tab = text.size();
            const std::string_view v = text.substr(at, tab - at);
            at = tab + 1;
            if (v.empty()) continue;
            if (row == 0) {
                cell.assign(v);
                if (write) worksheet_write_string(sheet, row, col, cell.c_str(), bold);
                continue;
            }
            double days = 0;
            if (const int decimals = XlsxNumber::decimals(v); decimals >= 0) {
                cell.assign(v);
                if (decimals > 0) cell[cell.size() - size_t(decimals) - 1] = '.';
                const double number = std::strtod(cell.c_str(), nullptr);
                if (write)
                    worksheet_write_number(sheet, row, col, number, numbers[size_t(decimals)]);
                else
                    sum += number;
            } else if (readingTime(v, days)) {
                if (write)
                    worksheet_write_number(sheet, row, col, days, time);
                else
                    sum += days;
            } else {
                cell.assign(v);
                if (write)
                    worksheet_write_string(sheet, row, col, cell.c_str(), nullptr);
                else
                    sum += double(cell.size());
            }
        }
        if (row == 0) cols = col;
        if (row == 0 && write) {
            // Column settings before any further row: constant_memory mode writes rows as they come.
            worksheet_freeze_panes(sheet, 1, 0);
            for (lxw_col_t c = 0; c < cols; ++c)
                worksheet_set_column_pixels(sheet, c, c, 100, nullptr);
        }
        ++row;
    }
    std::free(line);
    std::fclose(in);
    if (!write) {
        std::printf("%u rows, %g\n", unsigned(row), sum);
        return 0;
    }
    if (row > 0 && cols > 0) worksheet_autofilter(sheet, 0, 0, row - 1, cols - 1);
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        std::fprintf(stderr, "%s\n", lxw_strerror(e));
        return 1;
    }
    return 0;
}

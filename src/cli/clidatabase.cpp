#include "clidatabase.h"

#include "command.h"
#include "readingtime.h"
#include "tableexport.h"

#include <cstdio>

std::optional<qint64> timeOption(const QCommandLineParser& parser, const QString& name, bool& ok) {
    if (!parser.isSet(name)) return std::nullopt;
    const QString v = parser.value(name);
    const auto m = ReadingTime::parseMinutes(v);
    if (!m) {
        printErr(
            QStringLiteral("trlctl: --%1 \"%2\" is not a time of the form dd.mm.yy hh:mm\n").arg(name, v));
        ok = false;
    }
    return m;
}

namespace {
// The text form goes out in pieces as it is made, so a large table never stands in memory whole.
class StdoutSink : public ByteSink {
public:
    bool write(const QByteArray& bytes) override {
        return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
    }
};
} // namespace

int writeTableOutput(const TableSource& table, const QString& title, const QString& out, Dialogs& dialogs) {
    if (out.isEmpty()) {
        StdoutSink sink;
        const bool written = WriteTableForm(table, TableForm::Text, title, sink);
        return std::fflush(stdout) == 0 && written ? Exit::Ok : Exit::Failure;
    }
    return WriteTableFile(table, out, title, dialogs) ? Exit::Ok : Exit::Failure;
}

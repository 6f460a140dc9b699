// The small text readers: numbers, fields, reading times and byte cuts.
#include "fuzzsupport.h"
#include "readingtime.h"
#include "textutil.h"

#include <cmath>

// Runs each reader directly on the raw bytes, with no file or dialogs, and checks properties that
// must hold for whatever input arrives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto v = TextToNumber(bytes)) {
        FUZZ_CHECK(std::isfinite(*v));
        const auto again = TextToNumber(QByteArrayView(numberToUtf8(*v)));
        FUZZ_CHECK(again.has_value());
    }
    for (int n = 0; n < 4; ++n) {
        const QByteArrayView f = extractField(bytes, n, '\t');
        FUZZ_CHECK(f.size() <= bytes.size());
    }
    for (qsizetype limit : {0, 1, 7, 8, 14, 100}) {
        const QByteArray cut = cutUtf8(bytes, limit);
        // A result longer than the limit is accepted only when it is the whole input.
        FUZZ_CHECK(cut.size() <= limit || cut.size() == bytes.size());
        FUZZ_CHECK(bytes.startsWith(cut));
        // A cut of valid text is valid text.
        if (QString::fromUtf8(bytes).toUtf8() == bytes) FUZZ_CHECK(QString::fromUtf8(cut).toUtf8() == cut);
    }
    // Parsing must accept just the spelling that formatting produces: a time followed by a blank
    // has to be refused, since the formatted text would lack it.
    if (const auto m = ReadingTime::parseMinutes(bytes)) FUZZ_CHECK(ReadingTime::formatMinutes(*m) == bytes);
    const QString text = QString::fromUtf8(bytes);
    TextToBool(text);
    upperUtf8(bytes);
    return 0;
}

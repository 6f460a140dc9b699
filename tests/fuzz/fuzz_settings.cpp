// settings.ini as an operator may have edited it.
#include "fuzzsupport.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    fuzz::QuietDialogs dialogs;
    AppSettings s;
    ReadSettings(fuzz::inputFile(data, size, "settings.ini"), s, dialogs);
    for (int w = 0; w < 6; ++w) {
        const WaitRange& r = waitRange(Wait(w));
        FUZZ_CHECK(s.Waits.ms[size_t(w)] >= r.minimum && s.Waits.ms[size_t(w)] <= r.maximum);
    }
    // What was read writes back and reads again the same.
    const QString again = fuzz::scratch().filePath("again.ini");
    FUZZ_CHECK(WriteSettings(again, s, dialogs));
    AppSettings back;
    FUZZ_CHECK(ReadSettings(again, back, dialogs));
    FUZZ_CHECK(back.Columns == s.Columns && back.Waits == s.Waits);
    return 0;
}

// The hand-over of an archive table file whose tail was cut off (a copy stopped short, a full disk while
// it was saved). The input is a whole file, the first two bytes choose where it is cut. A file that ends
// without a line end must be refused; one that is taken goes through the hand-over check.
#include "archivecheck.h"
#include "archivefile.h"
#include "clientfill.h"
#include "fuzzsupport.h"
#include "texttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    if (size < 2) return 0;
    const size_t whole = size - 2;
    const size_t cut = whole == 0 ? 0 : (size_t(data[0]) << 8 | data[1]) % (whole + 1);
    const uint8_t* text = data + 2;
    fuzz::QuietDialogs dialogs;
    TextTable archive, clients;
    const bool taken = LoadArchiveFile(archive, fuzz::inputFile(text, cut, "archive.txt"), dialogs);
    const bool endsLine = cut > 0 && (text[cut - 1] == '\n' || text[cut - 1] == '\r');
    FUZZ_CHECK(!taken || endsLine);
    if (!taken) return 0;
    FUZZ_CHECK(archive.rows() >= 1);
    RebuildClientMeterTable(archive, clients);
    FindDuplicateArchiveRow(archive);
    CheckHandOver(archive, clients);
    return 0;
}

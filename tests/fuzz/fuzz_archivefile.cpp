// Archive table text files ("Загрузить данные из файла") and the check before the hand-over.
#include "archivecheck.h"
#include "archivefile.h"
#include "clientfill.h"
#include "fuzzsupport.h"
#include "texttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    fuzz::QuietDialogs dialogs;
    ParseTabSeparated(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    TextTable archive, clients;
    if (!LoadArchiveFile(archive, fuzz::inputFile(data, size, "archive.txt"), dialogs)) return 0;
    RebuildClientMeterTable(archive, clients);
    FindDuplicateArchiveRow(archive);
    CheckHandOver(archive, clients);
    return 0;
}

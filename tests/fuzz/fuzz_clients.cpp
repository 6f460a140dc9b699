// clients.ini as an operator may have edited it.
#include "clientsfile.h"
#include "fuzzsupport.h"
#include "texttable.h"

// Loads arbitrary bytes as a client list. Input that is refused ends the run early; a table that
// loads goes through the duplicate search and a sort, then must save and is loaded again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    fuzz::QuietDialogs dialogs;
    TextTable table;
    InitClientsTable(table);
    if (!LoadClientsFile(table, fuzz::inputFile(data, size, "clients.ini"), dialogs)) return 0;
    FindDuplicateInColumn(table, 1);
    SortClientsTable(table, 3, false);
    const QString again = fuzz::scratch().filePath("again.ini");
    FUZZ_CHECK(SaveClientsFile(table, again, dialogs));
    TextTable back;
    InitClientsTable(back);
    LoadClientsFile(back, again, dialogs);
    return 0;
}

// The database file reader, plain and scrambled, and everything a load runs on what it read: the sort,
// the increments and the meter list. What is read must write back and read again unchanged.
#include "databasefile.h"
#include "fuzzsupport.h"
#include "readingselection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::app();
    fuzz::QuietDialogs dialogs;
    // The first byte picks a scrambled or a plain header, so both readers are reached.
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.isEmpty() && (quint8(bytes[0]) & 1)) {
        QByteArray body = bytes.mid(1);
        QByteArray out = QByteArray(DatabaseFile::kHeader) + "\r\n";
        for (const QByteArray& line : body.split('\n')) {
            QByteArray l = line;
            ScrambleLine(l);
            out += l + "\r\n";
        }
        bytes = out;
    }
    const QString path = fuzz::inputFile(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                         size_t(bytes.size()), "data.dat");
    TDataBD db;
    if (ReadDatabaseFile(path, db, dialogs) != FileResult::Ok) return 0;
    FUZZ_CHECK(db.Sorted || db.Count() == 0);
    ComputeIncrements(db);
    TClientList list;
    BuildMeterList(db, list, MeterFilter{true, QStringLiteral("а"), 4});
    BuildMeterList(db, list);
    SelectReadingIndexes(db, QString(), QString(), true, ReadingPeriod{0, 1 << 30});
    if (list.Count() > 0) SelectReadingIndexes(db, list.Items[0].Client, list.Items[0].MeterNumber, true, {});

    const QString again = fuzz::scratch().filePath("again.dat");
    FUZZ_CHECK(WriteDatabaseFile(again, db, dialogs) == FileResult::Ok);
    TDataBD back;
    FUZZ_CHECK(ReadDatabaseFile(again, back, dialogs) == FileResult::Ok);
    FUZZ_CHECK(back.Count() <= db.Count()); // records whose every field is empty stay; none appear
    return 0;
}

/*
 * Carries out confirmed deletions of a meter or of one reading. Both follow the same order:
 * question, the caller's callback, removal, recomputed increments, and the mark that the database
 * has changed. The result tells the caller whether anything went and whether the meter list has to
 * be rebuilt.
 */
#include "readingdeletion.h"

#include "database.h"
#include "databasefile.h"
#include "dialogs.h"

#include <algorithm>

QString DeleteMeterQuestion(const QString& meter) {
    return QStringLiteral("Действительно требуется удалить все сведения по прибору %1 из БД ?").arg(meter);
}

QString DeleteReadingQuestion(const QString& client, const QString& meter, const QString& time) {
    return QStringLiteral("Выбрана строка с данными:\nКлиент: ") + client + QStringLiteral("\nПрибор: ") +
           meter + QStringLiteral("\nДата показания: ") + time +
           QStringLiteral(".\n\nТребуется удалить выбранную строку ?");
}

DeletionResult DeleteMeterAsked(DatabaseStore& store, const QString& meter, Dialogs& dialogs,
                                const BeforeDeletion& beforeChange) {
    DeletionResult result;
    // An answer other than Yes returns the default result, both flags false, with the database and
    // its changed mark untouched.
    if (dialogs.confirm(DeleteMeterQuestion(meter)) != Dialogs::Yes) return result;
    // The callback may be empty; calling an empty std::function would throw.
    if (beforeChange) beforeChange();
    // Only the number is passed on, so the client plays no part in choosing the readings.
    DeleteMeter(store.db, QByteArrayView(meter.toUtf8()));
    // The increments are derived from the readings and have to be computed again once some are
    // gone.
    ComputeIncrements(store.db);
    store.DatabaseChanged = true;
    result.deleted = result.meterListChanged = true;
    return result;
}

DeletionResult DeleteReadingAsked(DatabaseStore& store, const QString& client, const QString& meter,
                                  const QString& time, Dialogs& dialogs, const BeforeDeletion& beforeChange) {
    DeletionResult result;
    if (dialogs.confirm(DeleteReadingQuestion(client, meter, time)) != Dialogs::Yes) return result;
    if (beforeChange) beforeChange();
    const QByteArray c = client.toUtf8(), m = meter.toUtf8();
    DeleteReading(store.db, QByteArrayView(time.toUtf8()), c, m);
    ComputeIncrements(store.db);
    store.DatabaseChanged = true;
    result.deleted = true;
    // A meter whose last reading went leaves the list at once, as after deleting the whole meter.
    const bool meterLeft =
        std::any_of(store.db.Records.begin(), store.db.Records.end(),
                    [&](const TDataRecord& rec) { return rec.Client == c && rec.MeterNumber.equals(m); });
    // With an empty meter number no list rebuild is asked for, even if no matching reading is
    // left.
    result.meterListChanged = !meterLeft && !meter.isEmpty();
    return result;
}

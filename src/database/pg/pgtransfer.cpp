#include "pgtransfer.h"

#include "pgschema.h"

bool PushDatabase(PgConnection&, const TDataBD&, const std::function<void(qint64, qint64)>&, qint64& added,
                  PgError& error) {
    added = 0;
    error.message = QStringLiteral("store push: not built yet");
    return false;
}

bool PullDatabase(PgConnection&, TDataBD&, PgError& error) {
    error.message = QStringLiteral("store pull: not built yet");
    return false;
}

bool ReadStatus(PgConnection&, StoreStatus&, PgError& error) {
    error.message = QStringLiteral("store status: not built yet");
    return false;
}

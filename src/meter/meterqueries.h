#pragma once

#include "meterconnection.h"

#include <QDateTime>
#include <QString>

class MeterLink;

// The value commands of the meter and the queries built from them. Values stay texts; only the operating
// time of the current values is turned into hours and minutes. Every value but the factory number must
// read as a number (TextToNumber), else the query counts it as not answered. A query whose replies were
// taken while the line fell out of step (MeterLink) fails: one of them may answer another request.

struct DeviceInfo {
    QString factoryNumber, diameter, address;
};
struct MeterIdentity {
    QString factoryNumber, diameter;
};
struct CurrentValues {
    QString V, Vrev, operatingTime, Q;
};
struct ArchiveRecord {
    QString operatingTime, V, Vrev;
};

// "80" for device 1: the address byte 0x7F + device number as two hexadecimal digits.
QString AddressText(quint8 deviceNumber);
// Request text of a value command: address, FA, the command byte.
QString ValueRequest(quint8 deviceNumber, char command);
// Request text of the archive select of hour `index`: address, F5, the four index digits.
QString SelectRequest(quint8 deviceNumber, int index);
// The four index digits of an archive hour, each as its ASCII code ("30 30 30 35" for 1 January 05:00).
QString ArchiveIndexText(const QDateTime& moment);
int ArchiveIndex(const QDateTime& moment);
// Decimal hours as hours ":" two-digit minutes, 60 minutes carried into the hour; a text that is not a
// number comes back unchanged.
QString HoursToHoursMinutes(const QString& text);
// An archive reply that says the hour has no record: nothing, the number zero, or no number at all (a
// reply that is not a number counts as no answer).
bool IsMissingArchiveValue(const QString& reply);

bool QueryDeviceInfo(MeterLink& link, const MeterConnection& c, DeviceInfo& out);
bool QueryMeterIdentity(MeterLink& link, const MeterConnection& c, MeterIdentity& out);
bool QueryCurrentValues(MeterLink& link, const MeterConnection& c, bool reverse, CurrentValues& out);
// How the query of one archive hour ended.
enum class ArchiveReply {
    Read,     // every value came
    NoRecord, // the meter answered that the hour has no record
    NoAnswer, // a request went unanswered, the select came back for another hour, or the replies fell out of
              // step with the requests
};
// Selects the hour, checks that the meter selected that very hour (its echo of the index), then reads T, Q
// and, for a meter with reverse flow, q. A select that is not answered with the index ends the query: the
// values are not asked.
ArchiveReply QueryArchiveRecord(MeterLink& link, const MeterConnection& c, const QDateTime& moment,
                                ArchiveRecord& out);

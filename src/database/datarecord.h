#pragma once

#include "textutil.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstring>
#include <limits>

// A short text kept inside the record: at most N bytes of UTF-8, cut without splitting a letter.
template <int N> struct FixedText {
    char bytes[N];
    quint8 length = 0;

    QByteArrayView view() const { return QByteArrayView(bytes, length); }
    QByteArray toUtf8() const { return QByteArray(bytes, length); }
    QString toString() const { return QString::fromUtf8(bytes, length); }
    void set(QByteArrayView text) {
        length = quint8(utf8CutLength(text, N));
        if (length) std::memcpy(bytes, text.data(), length);
    }
    void set(const QString& text) { set(QByteArrayView(text.toUtf8())); }
    void set(const QByteArray& text) { set(QByteArrayView(text)); }
    void set(const char* text) { set(QByteArrayView(text)); }
    bool isEmpty() const { return length == 0; }
    friend bool operator==(const FixedText& a, const FixedText& b) {
        return a.length == b.length && std::memcmp(a.bytes, b.bytes, a.length) == 0;
    }
    bool equals(QByteArrayView text) const { return view() == text; }
};

// A text of at most eight bytes (a meter number) as a hash key: its bytes and its length.
struct ShortTextKey {
    quint64 bytes = 0;
    quint8 length = 0;
    static bool fits(QByteArrayView text) { return text.size() <= 8; }
    ShortTextKey() = default;
    explicit ShortTextKey(QByteArrayView text) : length(quint8(text.size())) {
        if (length) std::memcpy(&bytes, text.data(), length);
    }
    bool operator==(const ShortTextKey&) const = default;
    struct Hash {
        size_t operator()(const ShortTextKey& k) const noexcept {
            return size_t((k.bytes ^ (quint64(k.length) << 59)) * 0x9e3779b97f4a7c15ULL >> 7);
        }
    };
};

// The fields of a reading as the program names them; the order of the first nine is the file's order.
enum class Field {
    Client,
    Address,
    MeterNumber,
    Diameter,
    RunHours,
    ReadingTime,
    Volume,
    ReverseVolume,
    Note,
    VolumeHourly,
    ReverseHourly,
    VolumeDaily,
    ReverseDaily,
    RunHoursHourly,
    RunHoursDaily,
};

// Byte limits of the stored texts.
namespace FieldLimit {
constexpr int Client = 100, Address = 150, MeterNumber = 8, Diameter = 8, RunHours = 8, ReadingTime = 14,
              Volume = 8, ReverseVolume = 8, Note = 250, Increment = 8;
}
int fieldLimit(Field f);

// One reading of one meter. The nine stored texts keep their bytes exactly; the long ones are shared
// between records that hold the same text. The increments are kept as numbers and written as text
// when asked: NaN stands for "-" (no base reading), +infinity for a text not yet computed (empty).
struct TDataRecord {
    QByteArray Client;  // at most 100 bytes
    QByteArray Address; // at most 150 bytes
    QByteArray Note;    // at most 250 bytes
    FixedText<8> MeterNumber;
    FixedText<8> Diameter;
    FixedText<8> RunHours;
    FixedText<8> Volume;
    FixedText<8> ReverseVolume;
    FixedText<14> ReadingTime;
    quint8 DayOfMonth = 0; // 0 while the time is unknown or not a real "dd.mm.yy hh:mm"
    qint32 Minutes = 0;    // time value in minutes since 30.12.1899
    double Increments[6] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

    // Spelled out so that a new record is not zero-filled byte by byte first: the members above carry
    // their own initial values, and the text bytes beyond each length are never read.
    TDataRecord() noexcept {}

    static constexpr double kEmpty = std::numeric_limits<double>::infinity();
    static constexpr double kNoBase = std::numeric_limits<double>::quiet_NaN();

    // The date-time number of the reading (days since 30.12.1899).
    double TimeValue() const { return double(Minutes) / 1440.0; }
    bool hasTime() const { return DayOfMonth != 0; }

    QByteArray utf8(Field f) const;
    // The bytes of a stored text without a copy (empty for the increments, which are numbers).
    QByteArrayView utf8View(Field f) const;
    QString text(Field f) const { return QString::fromUtf8(utf8(f)); }
    // Stores a text, cut to the field's limit. Increments take "-", "" or a number text.
    void setText(Field f, QByteArrayView text);
    void setText(Field f, const QString& text) { setText(f, QByteArrayView(text.toUtf8())); }
    void setText(Field f, const QByteArray& text) { setText(f, QByteArrayView(text)); }
    void setText(Field f, const char* text) { setText(f, QByteArrayView(text)); }
    void setAllIncrements(double v) {
        for (double& x : Increments)
            x = v;
    }

    // Whether two records name the same series (client and meter, byte for byte).
    bool sameSeries(const TDataRecord& o) const { return MeterNumber == o.MeterNumber && Client == o.Client; }
};

// Text of an increment value: "-" without base, empty when not computed, else the number cut to 8 bytes.
QByteArray incrementText(double v);

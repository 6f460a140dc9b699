/*
 * Gives the fields of a record one text interface, whatever their storage. Long texts are held as
 * shared byte arrays, short ones in fixed buffers inside the record, and increments as doubles in
 * an array indexed from Field::VolumeHourly. Reading an increment formats its number on the spot,
 * and writing one parses the text back.
 */
#include "datarecord.h"

int fieldLimit(Field f) {
    switch (f) {
    case Field::Client:
        return FieldLimit::Client;
    case Field::Address:
        return FieldLimit::Address;
    case Field::Note:
        return FieldLimit::Note;
    case Field::ReadingTime:
        return FieldLimit::ReadingTime;
    default:
        return 8;
    }
}

QByteArray incrementText(double v) {
    // Not-a-number shows as a dash and infinity as an empty text, so neither reaches the number
    // formatting.
    if (std::isnan(v)) return QByteArrayLiteral("-");
    if (std::isinf(v)) return QByteArray();
    QByteArray t = numberToUtf8(v);
    if (t.size() > FieldLimit::Increment) t.truncate(FieldLimit::Increment);
    return t;
}

QByteArray TDataRecord::utf8(Field f) const {
    switch (f) {
    case Field::Client:
        return Client; // shared, not copied
    case Field::Address:
        return Address;
    case Field::Note:
        return Note;
    default:
        // Relies on the enum order: fields before VolumeHourly have stored text to copy, and the
        // one right after VolumeHourly reads Increments[1].
        if (int(f) < int(Field::VolumeHourly)) return utf8View(f).toByteArray();
        return incrementText(Increments[int(f) - int(Field::VolumeHourly)]);
    }
}

void TDataRecord::setText(Field f, QByteArrayView text) {
    switch (f) {
    case Field::Client:
        Client = cutUtf8(text, FieldLimit::Client);
        break;
    case Field::Address:
        Address = cutUtf8(text, FieldLimit::Address);
        break;
    case Field::Note:
        Note = cutUtf8(text, FieldLimit::Note);
        break;
    case Field::MeterNumber:
        MeterNumber.set(text);
        break;
    case Field::Diameter:
        Diameter.set(text);
        break;
    case Field::RunHours:
        RunHours.set(text);
        break;
    case Field::ReadingTime:
        // Stores the text only; the loader calls ComputeTimeValue as a separate step after filling
        // a record.
        ReadingTime.set(text);
        break;
    case Field::Volume:
        Volume.set(text);
        break;
    case Field::ReverseVolume:
        ReverseVolume.set(text);
        break;
    default: {
        double& slot = Increments[int(f) - int(Field::VolumeHourly)];
        if (text.isEmpty())
            slot = kEmpty;
        else if (text == "-")
            slot = kNoBase;
        else
            slot = TextToNumber(text).value_or(kNoBase);
    }
    }
}

QByteArrayView TDataRecord::utf8View(Field f) const {
    switch (f) {
    case Field::Client:
        return Client;
    case Field::Address:
        return Address;
    case Field::MeterNumber:
        return MeterNumber.view();
    case Field::Diameter:
        return Diameter.view();
    case Field::RunHours:
        return RunHours.view();
    case Field::ReadingTime:
        return ReadingTime.view();
    case Field::Volume:
        return Volume.view();
    case Field::ReverseVolume:
        return ReverseVolume.view();
    case Field::Note:
        return Note;
    default:
        // Increments have no stored text to point at, so they give an empty view; utf8() formats
        // them.
        return {};
    }
}

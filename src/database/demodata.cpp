/*
 * Builds a made-up database in two passes. The first sets up the meters, each with a client, an
 * address, a number and starting counters; the second walks the hours from oldest to newest and
 * writes one record per meter, advancing the counters as it goes. Records therefore come out in
 * time order, by meter within an hour. One seeded generator feeds both passes, so adding, dropping
 * or moving a draw changes everything generated after it.
 */
#include "demodata.h"

#include "readingtime.h"

#include <QRandomGenerator>
#include <cstdio>

namespace {
const char* const kSurnames[] = {"Иванов",   "Петров",   "Сидорова", "Кузнецов", "Смирнова", "Попов",
                                 "Васильев", "Соколова", "Михайлов", "Новиков",  "Фёдоров",  "Морозова"};
const char* const kInitials[] = {"А.И.", "В.П.", "Е.С.", "Н.К.", "О.В.", "С.А."};
const char* const kCompanies[] = {"ООО Ромашка", "ТСЖ Северное", "МУП Водоканал", "ООО Теплосеть",
                                  "ИП Орлов",    "ЗАО Гранит",   "ТСЖ Заречье",   "ООО Вектор"};
const char* const kStreets[] = {"ул. Ленина",      "ул. Мира",     "пр. Победы", "ул. Гагарина",
                                "ул. Садовая",     "ул. Школьная", "ул. Лесная", "пер. Кирова",
                                "ул. Октябрьская", "ул. Пушкина"};
const int kDiameters[] = {15, 20, 25, 32, 40, 50, 65, 80};

// `n` is the length of the whole text, so `v` must be small enough for its text to fit 31
// characters.
QByteArray fixed2(double v) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
    return QByteArray(buf, n);
}
} // namespace

TDataBD GenerateDatabase(int readings, int meters, quint32 seed, const QDateTime& end) {
    TDataBD db;
    meters = qMax(1, meters);
    readings = qMax(0, readings);
    QRandomGenerator rng(seed);
    struct Meter {
        QByteArray client, address, number, diameter;
        double volume, reverse, hours, flow;
        bool hasReverse;
    };
    std::vector<Meter> ms;
    // With 9 meters there are 6 clients, and meters 6 to 8 go back to clients 0 to 2 as their
    // second meter.
    const int clients = qMax(1, meters * 2 / 3);
    for (int m = 0; m < meters; ++m) {
        const int c = m % clients;
        Meter x;
        // The suffix keeps names distinct once the lists wrap: client 24 gets the first company
        // again, with " 2" added.
        if (c % 3 == 0)
            x.client =
                QByteArray(kCompanies[c / 3 % 8]) + (c / 24 ? " " + QByteArray::number(c / 24 + 1) : "");
        else
            x.client = QByteArray(kSurnames[c % 12]) + ' ' + kInitials[c / 12 % 6] +
                       (c >= 72 ? " (" + QByteArray::number(c / 72) + ")" : "");
        x.address = QByteArray("г. Екатеринбург, ") + kStreets[c % 10] + ", д. " +
                    QByteArray::number(1 + c % 97) +
                    (c % 2 ? ", кв. " + QByteArray::number(1 + (c * 7) % 180) : "");
        // 7919 shares no factor with 900000, so the first 900000 meters get different numbers, all
        // of six digits.
        x.number = QByteArray::number(100000 + (quint64(m) * 7919 + seed) % 900000);
        x.diameter = QByteArray::number(kDiameters[rng.bounded(8)]);
        x.volume = 100 + rng.bounded(40000);
        x.reverse = rng.bounded(50);
        x.hours = 1000 + rng.bounded(30000);
        x.flow = 0.2 + rng.generateDouble() * 2.5;
        x.hasReverse = rng.bounded(5) == 0;
        ms.push_back(x);
    }
    // Rounded up: 10 readings of 3 meters take 4 hours, the last holding a single reading.
    const int hours = (readings + meters - 1) / meters;
    const qint64 last = ReadingTime::minutesOf(end.date(), end.time().hour()) - 60;
    const qint64 first = last - qint64(hours - 1) * 60;
    db.Records.reserve(size_t(readings));
    for (int h = 0; h < hours && db.Count() < readings; ++h) {
        const qint64 t = first + qint64(h) * 60;
        const QByteArray time = ReadingTime::formatMinutes(t);
        const int hourOfDay = int((t / 60) % 24);
        const double dayFactor = (hourOfDay >= 7 && hourOfDay <= 22) ? 1.4 : 0.4;
        for (int m = 0; m < meters && db.Count() < readings; ++m) {
            // A reference, so that the counters carry over to the next hour.
            Meter& x = ms[size_t(m)];
            // The first hour shows the starting values. After it, a flow of 1.0 adds 0.7 to 2.1 in
            // a daytime hour.
            if (h > 0) {
                x.volume += x.flow * dayFactor * (0.5 + rng.generateDouble());
                if (x.hasReverse && rng.bounded(6) == 0) x.reverse += rng.generateDouble() * 0.3;
                x.hours += rng.bounded(40) == 0 ? 0.5 : 1.0;
            }
            TDataRecord r;
            r.Client = x.client;
            r.Address = x.address;
            r.MeterNumber.set(x.number);
            r.Diameter.set(x.diameter);
            // Up to 99999.99 the text fits the field's eight bytes; a longer one loses its last
            // digits.
            r.RunHours.set(fixed2(x.hours));
            r.ReadingTime.set(time);
            r.Volume.set(fixed2(x.volume));
            r.ReverseVolume.set(fixed2(x.reverse));
            if (rng.bounded(2000) == 0) r.Note = "Замена элемента питания";
            db.Records.push_back(std::move(r));
        }
    }
    // Only texts were filled in above; `Minutes`, `DayOfMonth` and the increments of the records
    // were left at their initial values.
    db.changed();
    return db;
}

// Times of --from and --to: the fixed form and the forms relative to now that crontab lines use.

#include "readingtime.h"
#include "relativetime.h"

#include <QTest>

class TestRelativeTime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ReadingTime::setReferenceYear(2024); }
    void parse_data();
    void parse();
};

void TestRelativeTime::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("fixed") << "01.03.24 21:00"
                           << "01.03.24 21:00";
    // The 59 seconds of the test's now are dropped, not rounded up to 00:38.
    QTest::newRow("now to the minute") << "now"
                                       << "01.03.24 00:37";
    QTest::newRow("today") << "today"
                           << "01.03.24 00:00";
    // The capital letter is deliberate input too: the word is accepted in either case.
    QTest::newRow("yesterday over a leap day") << "Yesterday"
                                               << "29.02.24 00:00";
    // One hour before 00:37 is 23:37 on the day before, which is then cut to 23:00.
    QTest::newRow("hours round down") << "-1h"
                                      << "29.02.24 23:00";
    // No hour is taken off, but the cut to the full hour still applies: 00:37 becomes 00:00.
    QTest::newRow("zero hours") << "-0h"
                                << "01.03.24 00:00";
    // Days count back from today's midnight: 1 March less three days is 27 February in a leap
    // year.
    QTest::newRow("days") << "-3d"
                          << "27.02.24 00:00";
    // From here on the rows are refused: a relative time needs a minus, a number and h or d.
    QTest::newRow("no sign") << "3d"
                             << "";
    QTest::newRow("plus") << "+3d"
                          << "";
    QTest::newRow("weeks") << "-2w"
                           << "";
    QTest::newRow("no number") << "-h"
                               << "";
    QTest::newRow("words") << "tomorrow"
                           << "";
}

void TestRelativeTime::parse() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Just after midnight on the day after a leap day, so that a single hour back already changes
    // the day and the month.
    const QDateTime now(QDate(2024, 3, 1), QTime(0, 37, 59));
    const auto minutes = parseTimeArgument(text, now);
    if (expected.isEmpty()) {
        // The conditional keeps an empty result from being dereferenced when the message is built.
        QVERIFY2(!minutes, qPrintable(minutes ? ReadingTime::format(*minutes) : QString()));
        return;
    }
    QVERIFY(minutes);
    QCOMPARE(ReadingTime::format(*minutes), expected);
}

QTEST_GUILESS_MAIN(TestRelativeTime)
#include "tst_relativetime.moc"

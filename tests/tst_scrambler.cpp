#include "store/scrambler.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

constexpr qint32 coderKey = 603914;
// Keys whose first generator state is 2^31 and 2^32 - 1, where the first draw is 45 and 89.
constexpr qint32 keyDrawing45 = -1498392781;
constexpr qint32 keyDrawing89 = 1298181734;

} // namespace

class TestScrambler : public QObject
{
    Q_OBJECT

private slots:
    void knownForms_data();
    void knownForms();
    void unitsOutsideTheRangeDrawNothing_data();
    void unitsOutsideTheRangeDrawNothing();
    void roundTripsAnyText();
};

// Worked out by hand from the generator: state = state * 134775813 + 1, draw = (90 * state) >> 32.
void TestScrambler::knownForms_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<qint32>("key");
    QTest::addColumn<QString>("scrambled");

    QTest::newRow("empty") << "" << coderKey << "";
    QTest::newRow("draw 45") << " " << keyDrawing45 << "M";
    QTest::newRow("draw 89") << " " << keyDrawing89 << "y";
    QTest::newRow("wraps past z and back below the blank") << "z" << keyDrawing89 << "x";
    QTest::newRow("wraps to the blank") << "\"" << keyDrawing89 << " ";
    QTest::newRow("key 0 draws 0 first") << "abc" << 0 << "adU";
    QTest::newRow("negative key") << "abc" << -1 << "]t6";
    QTest::newRow("FTP default") << "`vDkV6\\m" << coderKey << "KENNCODE";
    QTest::newRow("password") << "geheim" << coderKey << "R4rHV+";
    QTest::newRow("umlaut passes") << "Passwort ä 1" << coderKey << ";0\"Vd-ZLdäAd";
    QTest::newRow("nothing in range") << "äöü{|}~\t\u20AC" << coderKey << "äöü{|}~\t\u20AC";
}

void TestScrambler::knownForms()
{
    QFETCH(QString, plain);
    QFETCH(qint32, key);
    QFETCH(QString, scrambled);

    QCOMPARE(myCoder(plain, key, false), scrambled);
    QCOMPARE(myCoder(scrambled, key, true), plain);
}

void TestScrambler::unitsOutsideTheRangeDrawNothing_data()
{
    QTest::addColumn<QString>("inserted");

    QTest::newRow("umlaut") << "ä";
    QTest::newRow("brace") << "{";
    QTest::newRow("tilde") << "~";
    QTest::newRow("line break") << "\n";
    QTest::newRow("delete") << "\x7f";
    QTest::newRow("surrogate pair") << QString::fromUtf8("\xF0\x9F\x98\x80");
}

void TestScrambler::unitsOutsideTheRangeDrawNothing()
{
    QFETCH(QString, inserted);

    const QString plain = QStringLiteral("KENNCODE");
    QString expected = myCoder(plain, coderKey, false);
    expected.insert(4, inserted);
    QString withInsert = plain;
    withInsert.insert(4, inserted);
    QCOMPARE(myCoder(withInsert, coderKey, false), expected);
    QCOMPARE(myCoder(expected, coderKey, true), withInsert);
}

void TestScrambler::roundTripsAnyText()
{
    QRandomGenerator random(20130813);
    for (int round = 0; round < 200; ++round) {
        QString text(random.bounded(40), Qt::Uninitialized);
        for (QChar &c : text) // mostly the range, some of everything else
            c = QChar(
                char16_t(random.bounded(4) ? 20 + random.bounded(110) : random.bounded(0x10000)));
        const qint32 key = qint32(random.generate());
        const QString scrambled = myCoder(text, key, false);
        QCOMPARE(scrambled.size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            QCOMPARE(scrambled[i].unicode() >= 32 && scrambled[i].unicode() <= 122,
                     text[i].unicode() >= 32 && text[i].unicode() <= 122);
        QCOMPARE(myCoder(scrambled, key, true), text);
    }
}

QTEST_GUILESS_MAIN(TestScrambler)
#include "tst_scrambler.moc"

#include "support/testfiles.h"
#include "support/windowfixture.h"
#include "ui/historypage.h"
#include "ui/historytimeline.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

// The log page as the user meets it: the memo over a log book of any length.
class TestLogPage : public QObject
{
    Q_OBJECT

private slots:
    void opensAtNewestLinesAndReachesOldest();
    void lineKeepsCharactersThatBreakNoLine_data();
    void lineKeepsCharactersThatBreakNoLine();
    void typedTextIsKept();
    void clearTileEmptiesMemoAndFile();
    void historySwitchShowsWholeLogBook();
};

namespace {

QString logPath(const WindowFixture &p)
{
    return p.folder.filePath(QStringLiteral("QuilmIP.txt"));
}

QPlainTextEdit *memo(const WindowFixture &p)
{
    return p.field<QPlainTextEdit>("Memo2");
}

void startOnLogPage(WindowFixture &p)
{
    p.start();
    QVERIFY(p.waitForDeferredStart());
    p.field<QPushButton>("AdvMetroTile8")->click(); // "Protokoll/Logbuch ansehen"
}

} // namespace

void TestLogPage::opensAtNewestLinesAndReachesOldest()
{
    // Far more than the memo takes in at once.
    QStringList fileLines;
    for (int i = 0; i < 20000; ++i)
        fileLines << QStringLiteral("01.01.25 10:00:00 IP: 198.51.100.%1").arg(i);
    const QByteArray file =
        (fileLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    WindowFixture p;
    writeBytes(logPath(p), file);
    startOnLogPage(p);

    QScrollBar *bar = memo(p)->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    QStringList lines = p.logLines();
    QVERIFY2(lines.size() < fileLines.size() / 2, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.last().endsWith(QStringLiteral(" Startausführung")));
    const qsizetype fromFile = lines.size() - 3; // start line, address, start branch
    QCOMPARE(lines.mid(0, fromFile), fileLines.mid(fileLines.size() - fromFile));

    // A new line while the user reads the end stays in view.
    p.field<QPushButton>("AdvMetroTile5")->click();
    QVERIFY(p.logLines().last().endsWith(QStringLiteral(" IP: 203.0.113.7")));
    QCOMPARE(bar->value(), bar->maximum());

    // Scrolling to the top brings the older lines in, down to the first.
    for (int request = 0; p.logLines().first() != fileLines.first(); ++request) {
        QVERIFY(request < 20);
        bar->setValue(bar->minimum());
        QVERIFY(bar->value() > bar->minimum()); // the lines read before stay in view
    }
    lines = p.logLines();
    QCOMPARE(lines.mid(0, fileLines.size()), fileLines);

    p.window->close();
    const QByteArray saved = readBytes(logPath(p));
    QVERIFY(saved.startsWith(file));
    QVERIFY(saved.endsWith(" Programm wurde beendet\r\n"));
}

void TestLogPage::lineKeepsCharactersThatBreakNoLine_data()
{
    QTest::addColumn<QString>("characters");

    QTest::newRow("line separator") << QStringLiteral("\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
    QTest::newRow("U+FDD0 and U+FDD1") << QStringLiteral("\uFDD0\uFDD1");
    // The private-use characters that stand in for them in the memo.
    QTest::newRow("stand-ins") << QStringLiteral("\uF8F0\uF8F3\uF8F1\uF8F3\uF8F3\uF8F2");
    QTest::newRow("everything") << QStringLiteral("\u2029\uF8F0\u2028\uFDD1\uF8F3");
}

void TestLogPage::lineKeepsCharactersThatBreakNoLine()
{
    QFETCH(QString, characters);
    const QByteArray mark("\xEF\xBB\xBF");
    WindowFixture p;
    writeBytes(logPath(p),
               mark + (QStringLiteral("x") + characters + QStringLiteral("y\r\n")).toUtf8());
    startOnLogPage(p);
    QCOMPARE(memo(p)->document()->blockCount(), 5); // four lines and the empty one after them

    // Typed at the start, the memo's text goes to the file whole.
    QTextCursor(memo(p)->document()).insertText(QStringLiteral("!"));
    p.window->close();
    const QByteArray saved = readBytes(logPath(p));
    const QByteArray line =
        mark + (QStringLiteral("!x") + characters + QStringLiteral("y\r\n")).toUtf8();
    QVERIFY2(saved.startsWith(line), saved.toHex(' ').constData());
    QCOMPARE(saved.count("\r\n"), 5);
}

void TestLogPage::typedTextIsKept()
{
    WindowFixture p;
    writeBytes(logPath(p), "alt\r\n");
    startOnLogPage(p);

    // Shift+Return starts a line like Return.
    QPlainTextEdit *edit = memo(p);
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("Notiz"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, QStringLiteral("zwei"));
    p.field<QPushButton>("AdvMetroTile5")->click();

    // Undo is for the user's typing; it never takes a logged line away.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(p.logLines().last().endsWith(QStringLiteral(" IP: 203.0.113.7")));

    p.window->close();
    const QString saved = QString::fromUtf8(readBytes(logPath(p)));
    QVERIFY2(saved.startsWith(QStringLiteral("alt\r\n")), qPrintable(saved));
    QVERIFY2(saved.contains(QStringLiteral(" Startausführung\r\nNotiz\r\nzwei\r\n")),
             qPrintable(saved));
}

void TestLogPage::clearTileEmptiesMemoAndFile()
{
    QByteArray file;
    for (int i = 0; i < 20000; ++i)
        file += "01.01.25 10:00:00 IP: 198.51.100.1\r\n";
    WindowFixture p;
    writeBytes(logPath(p), file);
    startOnLogPage(p);

    p.field<QPushButton>("btnlogbuchleeren")->click();
    QVERIFY(memo(p)->toPlainText().isEmpty());
    QVERIFY(QFile::exists(logPath(p)));
    QCOMPARE(readBytes(logPath(p)), QByteArray());
    memo(p)->verticalScrollBar()->setValue(0); // no older lines to bring in
    QVERIFY(memo(p)->toPlainText().isEmpty());

    p.window->close();
    const QByteArray saved = readBytes(logPath(p));
    QCOMPARE(saved.count("\r\n"), 1);
    QVERIFY(saved.endsWith(" Programm wurde beendet\r\n"));
}

void TestLogPage::historySwitchShowsWholeLogBook()
{
    // Older lines than the memo takes in, and this run's lines, not saved yet.
    QByteArray file;
    for (int i = 0; i < 20000; ++i)
        file += QStringLiteral("%1.01.25 10:00:00 IP: 198.51.100.%2\r\n")
                    .arg(1 + i / 1000, 2, 10, QChar(u'0'))
                    .arg(i / 1000)
                    .toUtf8();
    WindowFixture p;
    writeBytes(logPath(p), file);
    startOnLogPage(p);
    const QRect tile = p.field<QPushButton>("AdvMetroTile8")->geometry();

    auto *page = p.field<HistoryPage>("historyPage");
    QSignalSpy finished(page, &HistoryPage::readingFinished);
    p.field<QPushButton>("logViewHistory")->click();
    QCOMPARE(p.field<QStackedWidget>("logViews")->currentWidget(), page);
    QVERIFY(finished.wait());
    const History &history = page->timeline().history();
    QCOMPARE(history.periods.first().address, QStringLiteral("198.51.100.0"));
    QCOMPARE(history.periods.last().address, QStringLiteral("203.0.113.7"));
    QCOMPARE(p.field<QPushButton>("AdvMetroTile8")->geometry(), tile);

    // Opened again, the page shows what happened since; IPv6 in a lane of its own.
    p.field<QCheckBox>("chkIPv6")->click();
    p.lookup.result = QStringLiteral("192.0.2.44");
    p.field<QPushButton>("AdvMetroTile5")->click();
    p.field<QPushButton>("AdvMetroTile8")->click();
    QVERIFY(finished.wait());
    QStringList lanes[2];
    for (const AddressPeriod &period : page->timeline().history().periods)
        lanes[period.lane == HistoryLane::IPv4 ? 0 : 1] << period.address;
    QCOMPARE(lanes[0].last(), QStringLiteral("192.0.2.44"));
    QCOMPARE(lanes[1], QStringList{QStringLiteral("2001:db8::7")});

    p.field<QPushButton>("logViewText")->click();
    QCOMPARE(p.field<QStackedWidget>("logViews")->currentWidget(), memo(p));
}

QTEST_MAIN(TestLogPage)
#include "tst_logpage.moc"

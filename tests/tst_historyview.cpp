#include "log/logbook.h"
#include "support/addressspacelimit.h"
#include "support/stderrcapture.h"
#include "support/testfiles.h"
#include "support/textmemo.h"
#include "ui/historypage.h"
#include "ui/historytimeline.h"

#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>

// The timeline widget and the page around it, on their own.
class TestHistoryView : public QObject
{
    Q_OBJECT

private slots:
    void paintsBandPerPeriodAndGaps();
    void hoverNamesBandAndMark();
    void toolTipIsPlainText();
    void wheelZoomsAroundPointerAndScrolls();
    void stampsFarOffTheRange();
    void pageReadsFileAndUnsavedLines();
    void readingFailureIsShown();
    void exportsShownRange();
    void spanButtonsFollowTheRange();
    void readingCanBeLeft();
};

namespace {

constexpr qint64 hour = 3600;
// 13.08.2013 00:00 as the stamps count it.
const qint64 day = LogStampReader::fromDateTime(QDateTime(QDate(2013, 8, 13), QTime(0, 0)));

// 1.1.1.1 from 0 to 4 h, no address to 6 h, 1.1.1.1 again to 8 h, not running to 12 h,
// 2.2.2.2 to 24 h; a notice done at 4 h, one failed at 20 h.
History sampleHistory()
{
    History h;
    h.periods = {{HistoryLane::IPv4, "1.1.1.1", day, day + 4 * hour},
                 {HistoryLane::IPv4, "1.1.1.1", day + 6 * hour, day + 8 * hour},
                 {HistoryLane::IPv4, "2.2.2.2", day + 12 * hour, day + 24 * hour}};
    h.gaps = {{GapKind::NoAddress, day + 4 * hour, day + 6 * hour},
              {GapKind::NotRunning, day + 8 * hour, day + 12 * hour}};
    h.marks = {{day + 4 * hour, false, "13.08.2013 04:00:00 FTP-Upload ok"},
               {day + 20 * hour, true, "13.08.2013 20:00:00 Benachrichtigung fehlgeschlagen: x"}};
    h.first = day;
    h.last = day + 24 * hour;
    return h;
}

void showTimeline(HistoryTimeline &timeline, History history = sampleHistory())
{
    timeline.resize(960, timeline.sizeHint().height());
    timeline.setHistory(std::move(history));
    timeline.setRange(day, day + 24 * hour);
}

QPoint inLane(const HistoryTimeline &timeline, qint64 at)
{
    return {timeline.xOf(at), timeline.laneRect(HistoryLane::IPv4).center().y()};
}

} // namespace

void TestHistoryView::paintsBandPerPeriodAndGaps()
{
    HistoryTimeline timeline;
    showTimeline(timeline);
    const QImage image = timeline.grab().toImage();
    const auto colorAt = [&](qint64 at) {
        return image.pixelColor(inLane(timeline, at));
    };

    const QColor first = timeline.colorOf("1.1.1.1"), second = timeline.colorOf("2.2.2.2");
    QVERIFY(first != second);
    QCOMPARE(colorAt(day + hour), first);
    QCOMPARE(colorAt(day + 7 * hour), first); // the same address keeps its colour
    QCOMPARE(colorAt(day + 14 * hour), second);
    // In the gaps no band: no pixel across them has a band's colour.
    for (qint64 gapAt : {day + 5 * hour, day + 10 * hour}) {
        for (int dx = -8; dx <= 8; ++dx) {
            const QColor c = image.pixelColor(inLane(timeline, gapAt) + QPoint(dx, 0));
            QVERIFY2(c != first && c != second, qPrintable(QString::number(gapAt - day)));
        }
    }
    // The two kinds of gap look different.
    QImage noAddress = image.copy(QRect(inLane(timeline, day + 5 * hour), QSize(8, 8)));
    QImage notRunning = image.copy(QRect(inLane(timeline, day + 10 * hour), QSize(8, 8)));
    QVERIFY(noAddress != notRunning);
}

void TestHistoryView::hoverNamesBandAndMark()
{
    HistoryTimeline timeline;
    showTimeline(timeline);
    QCOMPARE(timeline.toolTipAt(inLane(timeline, day + 14 * hour)),
             QString("2.2.2.2\n13.08.2013 12:00:00 – 14.08.2013 00:00:00\n12 h 0 min"));
    QVERIFY(timeline.toolTipAt(inLane(timeline, day + 10 * hour))
                .startsWith("Programm nicht aktiv\n13.08.2013 08:00:00 – 13.08.2013 12:00:00"));
    const int markY = timeline.markRow().center().y();
    QCOMPARE(timeline.toolTipAt({timeline.xOf(day + 20 * hour) + 2, markY}),
             sampleHistory().marks.at(1).line);
    QCOMPARE(timeline.toolTipAt({timeline.xOf(day + 12 * hour), markY}), QString());
}

// An address from a web page, or a server's reply in a log line, that begins like a tag reads as
// written.
void TestHistoryView::toolTipIsPlainText()
{
    History history = sampleHistory();
    history.periods[2].address = "<img src=\"x\"><b>2.2.2.2</b>";
    HistoryTimeline timeline;
    showTimeline(timeline, history);
    timeline.show();
    const QPoint pos = inLane(timeline, day + 14 * hour);
    QHelpEvent hover(QEvent::ToolTip, pos, timeline.mapToGlobal(pos));
    QApplication::sendEvent(&timeline, &hover);
    QTRY_VERIFY(QToolTip::isVisible());
    // What a label shows of the text it is given.
    const QString shown = QToolTip::text();
    const QString read =
        Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
    QCOMPARE(read, timeline.toolTipAt(pos));
    QVERIFY(read.startsWith(history.periods[2].address + "\n"));
}

void TestHistoryView::wheelZoomsAroundPointerAndScrolls()
{
    HistoryTimeline timeline;
    showTimeline(timeline);
    const QPoint pointer = inLane(timeline, day + 6 * hour);
    const qint64 under = day + 6 * hour;
    const auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(pointer, timeline.mapToGlobal(pointer), {}, delta, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&timeline, &event);
    };

    wheel({0, 120}, Qt::NoModifier);
    const qint64 span = timeline.rangeTo() - timeline.rangeFrom();
    QVERIFY2(span < 24 * hour, qPrintable(QString::number(span)));
    // The time under the pointer stays under it, to a pixel.
    QVERIFY(std::abs(timeline.xOf(under) - pointer.x()) <= 1);

    wheel({0, -240}, Qt::NoModifier);
    QVERIFY(timeline.rangeTo() - timeline.rangeFrom() > span);

    const qint64 from = timeline.rangeFrom(), to = timeline.rangeTo();
    wheel({0, -120}, Qt::ShiftModifier);
    QVERIFY(timeline.rangeFrom() > from);
    QCOMPARE(timeline.rangeTo() - timeline.rangeFrom(), to - from);
}

// A log book from year 1 to now, seen a minute at either end: the other end lies beyond the
// plot's edge, and the band still fills the lane.
void TestHistoryView::stampsFarOffTheRange()
{
    const qint64 yearOne = LogStampReader::fromDateTime(QDateTime(QDate(1, 1, 1), QTime(0, 0)));
    History history;
    history.periods = {{HistoryLane::IPv4, "1.1.1.1", yearOne, day}};
    history.first = yearOne;
    history.last = day;
    HistoryTimeline timeline;
    timeline.resize(960, timeline.sizeHint().height());
    timeline.setHistory(history);
    const QRect lane = timeline.laneRect(HistoryLane::IPv4);

    timeline.setRange(yearOne, yearOne + 60);
    QVERIFY(timeline.xOf(day) > lane.right());
    QCOMPARE(timeline.grab().toImage().pixelColor(lane.center()), timeline.colorOf("1.1.1.1"));
    timeline.setRange(day - 60, day);
    QVERIFY(timeline.xOf(yearOne) < lane.left());
    QCOMPARE(timeline.grab().toImage().pixelColor(lane.center()), timeline.colorOf("1.1.1.1"));
}

void TestHistoryView::pageReadsFileAndUnsavedLines()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("QuilmIP.txt");
    writeBytes(path, "13.08.2013 10:00:00 Programmstart\r\n13.08.2013 10:00:01 IP: 1.1.1.1\r\n"
                     "13.08.2013 10:03:00 IP: 1.1.1.1\r\n");
    TextMemo memo;
    LogBook book(memo, path, AnsiCodec("UTF-8"));
    book.load();
    book.appendAt(QDateTime(QDate(2013, 8, 13), QTime(10, 6)), " IP: 2.2.2.2");

    HistoryPage page;
    page.setSource(book, folder.filePath("cache"));
    QSignalSpy finished(&page, &HistoryPage::readingFinished);
    page.refresh();
    QVERIFY(finished.wait());

    const History &history = page.timeline().history();
    QCOMPARE(history.periods.size(), 2);
    QCOMPARE(history.periods.last().address, QString("2.2.2.2"));
    // Week up to the last line: the change is in it.
    QVERIFY(
        page.summaryText().startsWith("Adresswechsel: 1 · längste Adresse: 1.1.1.1 (5 min 59 s)"));

    // Read again: the saved lines come from the cache, the unsaved ones are not counted twice.
    page.refresh();
    QVERIFY(finished.wait());
    QCOMPARE(page.timeline().history().periods.size(), 2);
}

// Memory that runs out while the log book is read is told, and the program goes on: the page
// reads again once it can.
void TestHistoryView::readingFailureIsShown()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer's allocator ends the process where an allocation fails");
#endif
    QTemporaryDir folder;
    const QString path = folder.filePath("QuilmIP.txt");
    const QByteArray line = "13.08.2013 10:00:00 IP: 1.1.1.1\r\n";
    writeBytes(path, line);
    TextMemo memo;
    LogBook book(memo, path, AnsiCodec("UTF-8"));
    book.load();
    // Then 2 GiB without a line break (sparse): read whole, to find where the line ends.
    QFile file(path);
    QVERIFY(file.resize(qint64(2) << 30));

    HistoryPage page;
    page.setSource(book, folder.filePath("cache"));
    QSignalSpy finished(&page, &HistoryPage::readingFinished);
    StandardErrorCapture errors;
    {
        const AddressSpaceLimit memoryAlmostGone(256 << 20);
        page.refresh();
        QVERIFY(finished.wait());
    }
    QVERIFY2(errors.text().contains("Der Arbeitsspeicher reicht nicht aus"),
             qPrintable(errors.text()));
    QVERIFY(page.timeline().history().isEmpty());

    QVERIFY(file.resize(line.size()));
    page.refresh();
    QVERIFY(finished.wait());
    QCOMPARE(page.timeline().history().periods.size(), 1);
}

void TestHistoryView::exportsShownRange()
{
    QTemporaryDir folder;
    HistoryPage page;
    page.resize(900, 300);
    page.timeline().setHistory(sampleHistory());
    page.timeline().setRange(day + 5 * hour, day + 9 * hour);

    QVERIFY(page.exportCsv(folder.filePath("v.csv")));
    // Only the period that overlaps the range, whole.
    QCOMPARE(readBytes(folder.filePath("v.csv")),
             QByteArray("Adresse;von;bis;Sekunden\r\n"
                        "1.1.1.1;2013-08-13 06:00:00;2013-08-13 08:00:00;7200\r\n"));

    QVERIFY(page.exportPng(folder.filePath("v.png")));
    const QImage image(folder.filePath("v.png"));
    QCOMPARE(image.size(), page.timeline().size());
}

void TestHistoryView::spanButtonsFollowTheRange()
{
    HistoryPage page;
    page.resize(900, 300);
    page.timeline().setHistory(sampleHistory());
    const auto button = [&](const char *name) {
        return page.findChild<QPushButton *>(QLatin1String("historySpan") + QLatin1String(name));
    };
    button("Tag")->click();
    QVERIFY(button("Tag")->isChecked());
    // A day up to the last line, and a little room after it.
    QCOMPARE(page.timeline().rangeFrom(), day);
    QVERIFY(page.timeline().rangeTo() > day + 24 * hour);

    QWheelEvent zoom(QPointF(400, 30), QPointF(400, 30), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page.timeline(), &zoom);
    for (const char *name : {"Tag", "Woche", "Monat", "Jahr", "Alles"})
        QVERIFY2(!button(name)->isChecked(), name);

    button("Alles")->click();
    QVERIFY(button("Alles")->isChecked());
    QCOMPARE(page.timeline().rangeFrom(), day); // from the first line
}

void TestHistoryView::readingCanBeLeft()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("QuilmIP.txt");
    QByteArray file;
    for (int i = 0; i < 100000; ++i)
        file += "13.08.2013 10:00:00 IP: 198.51.100." + QByteArray::number(i / 1000) + "\r\n";
    writeBytes(path, file);
    TextMemo memo;
    LogBook book(memo, path, AnsiCodec("UTF-8"));
    book.load();

    HistoryPage page;
    page.setSource(book, folder.filePath("cache"));
    auto *progress = page.findChild<QProgressBar *>();
    QSignalSpy finished(&page, &HistoryPage::readingFinished);
    page.refresh();
    QVERIFY(!progress->isHidden()); // until the end is signalled, also when it came early
    page.cancelReading();
    QVERIFY(finished.wait());
    QVERIFY(progress->isHidden());

    // Opened again, it reads on from where it was left, to the end.
    page.refresh();
    QVERIFY(finished.wait());
    QCOMPARE(page.timeline().history().periods.last().address, QString("198.51.100.99"));
}

QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"

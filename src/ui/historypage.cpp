#include "ui/historypage.h"

#include "core/apperror.h"
#include "core/clock.h"
#include "core/fileio.h"
#include "log/historyreader.h"
#include "log/logbook.h"
#include "ui/errordisplay.h"
#include "ui/historytimeline.h"
#include "ui/windowstyle.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 spanSeconds[] = {86400, 7 * 86400, 31 * 86400, 366 * 86400};
// The object names stay German; the captions are translated.
const char *const spanNames[] = {
    QT_TRANSLATE_NOOP("HistoryPage", "Tag"), QT_TRANSLATE_NOOP("HistoryPage", "Woche"),
    QT_TRANSLATE_NOOP("HistoryPage", "Monat"), QT_TRANSLATE_NOOP("HistoryPage", "Jahr"),
    QT_TRANSLATE_NOOP("HistoryPage", "Alles")};

bool writeExport(QWidget *parent, const QString &path, const QByteArray &bytes)
{
    int err = 0;
    if (writeFileAtomically(path, bytes, FileAccess::Default, err))
        return true;
    showStandardError(parent, QCoreApplication::translate(
                                  "HistoryPage", "Datei \"%1\" kann nicht erstellt werden. %2")
                                  .arg(path, systemErrorText(err)));
    return false;
}

} // namespace

HistoryPage::HistoryPage(QWidget *parent)
    : QWidget(parent), m_timeline(new HistoryTimeline(this)), m_spans(new QButtonGroup(this)),
      m_summary(new QLabel(this)), m_progress(new QProgressBar(this)),
      m_cancel(new QPushButton(QCoreApplication::translate("HistoryPage", "Abbrechen"), this)),
      m_png(
          new QPushButton(QCoreApplication::translate("HistoryPage", "Als PNG speichern …"), this)),
      m_csv(
          new QPushButton(QCoreApplication::translate("HistoryPage", "Als CSV speichern …"), this))
{
    auto *bar = new QHBoxLayout;
    for (int i = 0; i < int(std::size(spanNames)); ++i) {
        auto *button = new QPushButton(tr(spanNames[i]), this);
        button->setObjectName(QStringLiteral("historySpan%1").arg(spanNames[i]));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        m_spans->addButton(button, i);
        bar->addWidget(button);
    }
    bar->addStretch();
    bar->addWidget(m_png);
    bar->addWidget(m_csv);

    auto *reading = new QHBoxLayout;
    reading->addWidget(m_progress, 1);
    reading->addWidget(m_cancel);
    m_progress->setRange(0, 1000);
    m_progress->setFormat(
        QCoreApplication::translate("HistoryPage", "Logbuch wird gelesen … %p %"));
    m_progress->hide();
    m_cancel->hide();

    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setObjectName(QStringLiteral("historySummary"));
    m_timeline->setObjectName(QStringLiteral("historyTimeline"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addLayout(reading);
    layout->addWidget(m_timeline);
    layout->addWidget(m_summary);
    layout->addStretch();

    m_spans->button(int(Span::Week))->setChecked(true);
    connect(m_spans, &QButtonGroup::idClicked, this, [this](int id) { showSpan(Span(id)); });
    connect(m_timeline, &HistoryTimeline::rangeChanged, this, [this] {
        // Zoomed or scrolled by hand: no span button stands for the range any more.
        if (!m_showingSpan && m_spans->checkedButton()) {
            m_spans->setExclusive(false);
            m_spans->checkedButton()->setChecked(false);
            m_spans->setExclusive(true);
        }
        updateSummary();
    });
    connect(m_cancel, &QPushButton::clicked, this, &HistoryPage::cancelReading);
    connect(&m_reading, &QFutureWatcher<Outcome>::finished, this, &HistoryPage::readingDone);
    connect(m_png, &QPushButton::clicked, this, [this] {
        askAndExport(QCoreApplication::translate("HistoryPage", "Verlauf als Bild speichern"),
                     QCoreApplication::translate("HistoryPage", "QuilmIP-Verlauf.png"),
                     QCoreApplication::translate("HistoryPage", "PNG-Bild (*.png)"),
                     &HistoryPage::exportPng);
    });
    connect(m_csv, &QPushButton::clicked, this, [this] {
        askAndExport(
            QCoreApplication::translate("HistoryPage", "Adresszeiträume als CSV speichern"),
            QCoreApplication::translate("HistoryPage", "QuilmIP-Verlauf.csv"),
            QCoreApplication::translate("HistoryPage", "CSV-Datei (*.csv)"),
            &HistoryPage::exportCsv);
    });
    updateSummary();
}

HistoryPage::~HistoryPage()
{
    cancelReading();
    m_reading.waitForFinished();
}

void HistoryPage::setSource(LogBook &logBook, QString cachePath)
{
    m_logBook = &logBook;
    m_cachePath = std::move(cachePath);
}

void HistoryPage::styleTiles(const QColor &highlight)
{
    for (QAbstractButton *button : m_spans->buttons())
        button->setStyleSheet(tileStyleSheet(highlight, highlight) +
                              checkedTileStyleSheet(highlight));
    for (QPushButton *button : {m_png, m_csv, m_cancel})
        button->setStyleSheet(tileStyleSheet(highlight, highlight));
}

bool HistoryPage::isReading() const
{
    return m_reading.isRunning();
}

void HistoryPage::cancelReading()
{
    if (m_cancelFlag)
        m_cancelFlag->store(true);
}

void HistoryPage::refresh()
{
    if (!m_logBook || isReading())
        return;
    // Taken here, on the UI thread, where the log book lives.
    const QString logPath = m_logBook->filePath();
    const AnsiCodec codec = m_logBook->codec();
    // The memo's unsaved lines and the file as long as it is now belong together: a save
    // while the reading runs must not bring those lines in twice.
    const QString unsaved = m_logBook->unsavedLines();
    const qint64 fileSize = QFileInfo(logPath).size();
    m_cancelFlag = std::make_shared<std::atomic_bool>(false);
    const auto cancel = m_cancelFlag;
    const QString cachePath = m_cachePath;
    QPointer<QProgressBar> progress = m_progress;
    const auto report = [progress](qint64 done, qint64 total) {
        const int value = total > 0 ? int(done * 1000 / total) : 1000;
        QMetaObject::invokeMethod(
            progress, [progress, value] { progress->setValue(value); }, Qt::QueuedConnection);
    };
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    m_reading.setFuture(QtConcurrent::run([=]() -> Outcome {
        try {
            HistoryReader reader(logPath, cachePath, codec);
            reader.setSizeLimit(fileSize);
            std::optional<HistoryBuilder> builder = reader.readBuilder(*cancel, report);
            if (!builder)
                return {};
            builder->addText(unsaved);
            return {builder->history(), {}};
        } catch (const AppError &error) {
            return {std::nullopt, error.message()};
        } catch (const std::bad_alloc &) {
            return {std::nullopt, QCoreApplication::translate(
                                      "HistoryPage", "Der Arbeitsspeicher reicht nicht aus, um den "
                                                     "Verlauf aus dem Logbuch zu lesen.")};
        } catch (...) {
            // Whatever it was, the program goes on: its unsaved lines are still to be saved.
            return {std::nullopt, QCoreApplication::translate(
                                      "HistoryPage",
                                      "Der Verlauf kann wegen eines unerwarteten Fehlers nicht aus "
                                      "dem Logbuch gelesen werden.")};
        }
    }));
}

void HistoryPage::readingDone()
{
    m_progress->hide();
    m_cancel->hide();
    const Outcome outcome = m_reading.result();
    if (!outcome.error.isEmpty())
        showStandardError(this, outcome.error);
    if (outcome.history) {
        m_timeline->setHistory(*outcome.history);
        if (m_spans->checkedId() >= 0)
            showSpan(Span(m_spans->checkedId()));
        else
            updateSummary();
    }
    emit readingFinished();
}

void HistoryPage::showSpan(Span span)
{
    m_spans->button(int(span))->setChecked(true);
    const History &history = m_timeline->history();
    const qint64 last =
        history.isEmpty() ? LogStampReader::fromDateTime(Clock::system().now()) : history.last;
    const qint64 from =
        span == Span::All ? std::min(history.first, last - 3600) : last - spanSeconds[int(span)];
    // A little room after the last line, so that its mark shows.
    const qint64 room = (last - from) / 50;
    m_showingSpan = true;
    m_timeline->setRange(from, last + room);
    m_showingSpan = false;
    updateSummary();
}

QString HistoryPage::summaryText() const
{
    const History &history = m_timeline->history();
    if (history.isEmpty())
        return QCoreApplication::translate("HistoryPage",
                                           "Das Logbuch enthält noch keine Zeile mit Zeitstempel.");
    const HistorySummary s = summarize(history, m_timeline->rangeFrom(), m_timeline->rangeTo());
    QStringList parts;
    parts << QCoreApplication::translate("HistoryPage", "Adresswechsel: %1").arg(s.changes);
    if (!s.longest.address.isEmpty()) {
        parts << QCoreApplication::translate("HistoryPage", "längste Adresse: %1 (%2)")
                     .arg(s.longest.address, durationText(s.longest.seconds()));
        parts << QCoreApplication::translate("HistoryPage", "kürzeste: %1 (%2)")
                     .arg(s.shortest.address, durationText(s.shortest.seconds()));
    }
    parts << QCoreApplication::translate("HistoryPage", "ohne Adresse: %1")
                 .arg(durationText(s.secondsWithoutAddress));
    parts << QCoreApplication::translate("HistoryPage",
                                         "Benachrichtigungen: %1 erledigt, %2 fehlgeschlagen")
                 .arg(s.notificationsDone)
                 .arg(s.notificationsFailed);
    if (history.skippedLines > 0)
        parts << QCoreApplication::translate("HistoryPage",
                                             "%1 Zeilen ohne lesbaren Zeitstempel übersprungen")
                     .arg(history.skippedLines);
    return parts.join(QStringLiteral(" · "));
}

void HistoryPage::updateSummary()
{
    m_summary->setText(summaryText());
}

bool HistoryPage::exportPng(const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    m_timeline->grab().save(&buffer, "PNG");
    return writeExport(this, path, bytes);
}

bool HistoryPage::exportCsv(const QString &path)
{
    return writeExport(
        this, path,
        historyCsv(m_timeline->history(), m_timeline->rangeFrom(), m_timeline->rangeTo()));
}

void HistoryPage::askAndExport(const QString &title, const QString &name, const QString &filter,
                               bool (HistoryPage::*write)(const QString &))
{
    const QString path = QFileDialog::getSaveFileName(this, title, name, filter);
    if (!path.isEmpty())
        (this->*write)(path);
}

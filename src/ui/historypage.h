#pragma once

#include "log/history.h"

#include <QFutureWatcher>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

class LogBook;
class HistoryTimeline;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;

// The log page's "Verlauf": the timeline with its ranges, the summary of the shown range and
// the exports. The log book is read off the UI thread, with a progress bar and a way out.
class HistoryPage : public QWidget
{
    Q_OBJECT

public:
    enum class Span
    {
        Day,
        Week,
        Month,
        Year,
        All
    };

    explicit HistoryPage(QWidget *parent = nullptr);
    ~HistoryPage() override;

    // The log book to read and the cache beside it; the log book must outlive the page.
    void setSource(LogBook &logBook, QString cachePath);
    // Reads the log book: the lines added since the last reading, and those not saved yet.
    void refresh();
    void cancelReading();
    bool isReading() const;

    // The window's tiles' look for the page's buttons.
    void styleTiles(const QColor &highlight);

    // Shows the span up to the last line; its button stays checked until the range is moved.
    void showSpan(Span span);
    HistoryTimeline &timeline() { return *m_timeline; }
    QString summaryText() const;

    // Write the shown range; false after the error was shown.
    bool exportPng(const QString &path);
    bool exportCsv(const QString &path);

signals:
    void readingFinished();

private:
    struct Outcome
    {
        std::optional<History> history; // none: cancelled
        QString error;
    };

    LogBook *m_logBook = nullptr;
    QString m_cachePath;
    HistoryTimeline *m_timeline;
    QButtonGroup *m_spans;
    QLabel *m_summary;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QPushButton *m_png;
    QPushButton *m_csv;
    QFutureWatcher<Outcome> m_reading;
    std::shared_ptr<std::atomic_bool> m_cancelFlag;
    bool m_showingSpan = false;

    void readingDone();
    void updateSummary();
    void askAndExport(const QString &title, const QString &name, const QString &filter,
                      bool (HistoryPage::*write)(const QString &));
};

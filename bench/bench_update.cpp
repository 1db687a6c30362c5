// The update's cost: a 20 MB payload from the local update server through the real wizard
// (download, checksum, install) next to the curl program writing the same file with -o, with the
// longest pause of the window's event loop meanwhile; the time from the click on the version
// label to the wizard on screen; and the longest pause of the wizard while it shows the longest
// texts an update file may bring.
#include "net/curltransfer.h"
#include "session/session.h"
#include "support/fakenetwork.h"
#include "support/updateserver.h"
#include "ui/mainwindow.h"
#include "ui/updatewizard.h"
#include "ui/versioncontrol.h"
#include "update/updateinstall.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

constexpr qint64 payloadBytes = 20 * 1000 * 1000;
UpdateServer *updateServer = nullptr;
UpdateKey *updateKey = nullptr;
QByteArray expectedSha256;

// The longest gap between two turns of the event loop while it runs.
class LoopWatch : public QObject
{
public:
    LoopWatch()
    {
        connect(&m_timer, &QTimer::timeout, this,
                [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(5);
        m_clock.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void wizardDownload20MB(benchmark::State &state)
{
    qint64 longestPause = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString program = folder.filePath(QStringLiteral("quilmip"));
        QFile(program).open(QIODevice::WriteOnly);
        UpdateWizard wizard({updateServer->fileUrl(), updateKey->publicKey()}, {}, program);
        wizard.show();
        QSignalSpy checked(&wizard, &UpdateWizard::checkFinished);
        checked.wait(30000);
        while (wizard.currentId() != UpdateWizard::DownloadPage)
            wizard.next();
        QSignalSpy installed(&wizard, &UpdateWizard::installFinished);
        state.ResumeTiming();
        LoopWatch watch;
        wizard.button(QWizard::CustomButton3)->click();
        installed.wait(120000);
        longestPause = std::max(longestPause, watch.longestMs());
        if (QFileInfo(program).size() != payloadBytes) {
            state.SkipWithError("update failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes);
    state.counters["longest_ui_pause_ms"] = double(longestPause);
}
BENCHMARK(wizardDownload20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The download with its size and checksum test alone, without the wizard and the install.
void downloadPayload20MB(benchmark::State &state)
{
    const std::atomic_bool abort{false};
    UpdateDownload download;
    download.file = QStringLiteral("quilmip-9.0");
    download.size = payloadBytes;
    download.sha256 = expectedSha256;
    const QString url = downloadUrl(updateServer->fileUrl(), download);
    for (auto _ : state) {
        const PayloadResult result = downloadPayload(url, download, {}, {}, abort);
        if (!result.error.isEmpty()) {
            state.SkipWithError(qPrintable(result.error));
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes);
}
BENCHMARK(downloadPayload20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void curlOutputFile20MB(benchmark::State &state)
{
    QTemporaryDir folder;
    const QByteArray url =
        QStringLiteral("http://%1/secure/quilmip-9.0").arg(updateServer->host()).toLatin1();
    const QByteArray out = QFile::encodeName(folder.filePath(QStringLiteral("payload")));
    char program[] = "/usr/bin/curl";
    char noConfig[] = "-q";
    char silent[] = "-s";
    char output[] = "-o";
    char *argv[] = {program,
                    noConfig,
                    silent,
                    output,
                    const_cast<char *>(out.constData()),
                    const_cast<char *>(url.constData()),
                    nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            QFileInfo(QFile::decodeName(out)).size() != payloadBytes) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * payloadBytes);
}
BENCHMARK(curlOutputFile20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// From the click on lblprogrammversion (which asks the server first) to the wizard shown.
class ShowWatch : public QObject
{
public:
    QElapsedTimer clock;
    qint64 shownAfterUs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<UpdateWizard *>(watched) &&
            shownAfterUs < 0) {
            shownAfterUs = clock.nsecsElapsed() / 1000;
            QTimer::singleShot(0, static_cast<QWidget *>(watched), &QWidget::close);
        }
        return false;
    }
};

void clickToWizardShown(benchmark::State &state)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    FakeConnection connection;
    connection.connected = false;
    FakeLookup lookup;
    Session session(folder.path() + QLatin1Char('/'), folder.filePath(QStringLiteral("data/")),
                    connection, lookup);
    MainWindow window(session, folder.path() + QStringLiteral("/quilmip"));
    window.versionControl().setSource({updateServer->fileUrl(), updateKey->publicKey()});
    window.versionControl().wizardWithoutDisplay = true;
    window.show();
    session.start();
    QLabel *label = window.findChild<QLabel *>(QStringLiteral("lblprogrammversion"));
    ShowWatch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        watch.shownAfterUs = -1;
        watch.clock.start();
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        // The click asks the server first and opens the wizard when it answers.
        if (!QTest::qWaitFor([&watch] { return watch.shownAfterUs >= 0; }, 30000)) {
            state.SkipWithError("no wizard");
            break;
        }
        state.SetIterationTime(double(watch.shownAfterUs) / 1e6);
    }
    qApp->removeEventFilter(&watch);
}
BENCHMARK(clickToWizardShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// What is new, at the update file's bound of 1 MiB, in the shapes that are hardest to lay out.
QString worstWhatsNew(int shape)
{
    switch (shape) {
    case 0: // one line
        return QString(900 * 1024, u'x');
    case 1: // one line of words
        return QStringLiteral("Verbessert: die Anzeige. ").repeated(36000).trimmed();
    case 2: // accents stacked on a few letters: little to see, much to shape
        return (u'a' + QString(499, QChar(0x0301))).repeated(900);
    case 3: // as many lines as fit
        return QStringLiteral("a\\n").repeated(300000);
    default: // joiners: nothing to see, much to shape
        return QString(300000, QChar(0x200d));
    }
}

// From the check's answer to the page "Neues im Update" painted: each step is one pause of the
// window.
void wizardLongestTexts(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("quilmip"));
    QFile(program).open(QIODevice::WriteOnly);
    QString error;
    const QByteArray text = updateFileText(QStringLiteral("9.0"), QStringLiteral("quilmip-9.0"),
                                           worstWhatsNew(int(state.range(0))));
    if (updateKey->sign(text, error, updateServer->secureFolder()).isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    qint64 longestPause = 0;
    for (auto _ : state) {
        UpdateWizard wizard({updateServer->fileUrl(), updateKey->publicKey()}, {}, program);
        wizard.resize(640, 480);
        wizard.show();
        QSignalSpy checked(&wizard, &UpdateWizard::checkFinished);
        LoopWatch watch;
        checked.wait(30000);
        QElapsedTimer clock;
        clock.start();
        wizard.next();
        wizard.repaint();
        longestPause = std::max({longestPause, watch.longestMs(), clock.elapsed()});
        if (wizard.currentId() != UpdateWizard::WhatsNewPage) {
            state.SkipWithError("no what's new page");
            break;
        }
    }
    state.counters["longest_ui_pause_ms"] = double(longestPause);
}
BENCHMARK(wizardLongestTexts)
    ->ArgName("shape")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CurlGlobal curl;
    unsetenv("http_proxy");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");

    UpdateKey key;
    UpdateServer server;
    QString error;
    QByteArray payload(payloadBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < payloadBytes; ++i)
        payload[i] = char((i * 7919) >> 5);
    if (!key.create(error) || !server.start() ||
        !server.publish(key, QStringLiteral("9.0"), payload, error)) {
        std::fprintf(stderr, "update server: %s %s\n", qPrintable(error),
                     qPrintable(server.errorString()));
        return 1;
    }
    updateServer = &server;
    expectedSha256 = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    updateKey = &key;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "update/updateinstaller.h"

#include "net/offthread.h"

#include <QCoreApplication>

UpdateInstaller::UpdateInstaller(QObject *parent, UpdateSteps steps)
    : QObject(parent), m_steps(std::move(steps)),
      m_state(std::make_shared<std::atomic<State>>(State::Idle))
{}

UpdateInstaller::~UpdateInstaller()
{
    cancel();
    if (m_state->load() == State::Installing)
        m_future.waitForFinished();
}

void UpdateInstaller::start(const QString &url, const UpdateDownload &download,
                            const ProxySettings &proxy, const QString &programFile)
{
    if (m_running)
        return;
    m_running = true;
    m_state->store(State::Downloading);
    const OffUiThreadStep<QString> step = startOffUiThreadWithProgress(
        this,
        [url, download, proxy, programFile, steps = m_steps,
         state = m_state](std::atomic_bool &abort, const ProgressReport &report) {
            // A folder that cannot take the new program is found before a byte is fetched.
            const QString folderProblem = programFolderProblem(programFile);
            if (!folderProblem.isEmpty())
                return folderProblem;
            const PayloadResult payload = steps.download(url, download, proxy, report, abort);
            if (!payload.error.isEmpty())
                return payload.error;
            State expected = State::Downloading;
            if (!state->compare_exchange_strong(expected, State::Installing))
                return QCoreApplication::translate(
                    "UpdateInstaller", "Das Update wurde abgebrochen. Es wird nichts installiert.");
            return steps.install(programFile, payload.bytes);
        },
        [this](qint64 received, qint64 total) { emit progress(received, total); },
        [this](const QString &error) {
            m_running = false;
            m_abort.reset();
            m_state->store(State::Idle);
            emit finished(error);
        });
    m_abort = step.abort;
    m_future = step.future;
}

QString UpdateInstaller::cancel()
{
    State expected = State::Downloading;
    if (m_state->compare_exchange_strong(expected, State::Cancelled)) {
        m_abort->store(true);
        return {};
    }
    if (expected == State::Installing)
        return QCoreApplication::translate(
            "UpdateInstaller",
            "Das neue Programm wird bereits installiert; das lässt sich nicht "
            "mehr abbrechen. Bitte warten Sie, bis die Installation fertig ist.");
    return {};
}

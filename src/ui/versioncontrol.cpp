#include "ui/versioncontrol.h"

#include "ui/errordisplay.h"
#include "ui/updatewizard.h"
#include "update/updatechecker.h"

#include <QLabel>
#include <cstdio>

VersionControl::VersionControl(QLabel &label, QWidget &window, QString programFile)
    : QObject(&window), m_label(label), m_window(window), m_programFile(std::move(programFile)),
      m_checker(new UpdateChecker(this))
{
    connect(m_checker, &UpdateChecker::finished, this, &VersionControl::answered);
}

bool VersionControl::isChecking() const
{
    return m_checker->isChecking();
}

void VersionControl::checkAtStart(const ProxySettings &proxy)
{
    m_proxy = proxy;
    // The deferred start goes on meanwhile: a slow update server must not hold up the first
    // IP check.
    m_startWaits = true;
    ask();
}

void VersionControl::click()
{
    if (m_clickWaits)
        return;
    m_clickWaits = true;
    if (!m_checker->isChecking()) {
        m_labelBeforeClick = m_label.text();
        m_restoreLabel = true;
        m_label.setText(tr("Programmversion wird geprüft …"));
    }
    ask();
}

void VersionControl::ask()
{
    m_label.setCursor(Qt::BusyCursor);
    m_checker->check(m_source, m_proxy);
}

void VersionControl::answered(const UpdateCheckResult &result)
{
    m_label.setCursor(Qt::PointingHandCursor);
    if (m_restoreLabel) {
        m_restoreLabel = false;
        m_label.setText(m_labelBeforeClick);
    }
    if (m_startWaits) {
        m_startWaits = false;
        // An update file that is not genuine counts as none.
        m_label.setText(result.status == UpdateStatus::Available
                            ? tr("Neue Programmversion verfügbar")
                            : tr("Programmversion ist aktuell"));
    }
    if (m_clickWaits) {
        m_clickWaits = false;
        // The message box or the wizard waits for the user: not inside the check's signal.
        QMetaObject::invokeMethod(
            this, [this, result] { answerClick(result); }, Qt::QueuedConnection);
    }
}

void VersionControl::answerClick(const UpdateCheckResult &result)
{
    if (result.status == UpdateStatus::Rejected) {
        // Saying "aktuell" would hide that someone tampers with the update.
        showInformation(&m_window, result.error);
        return;
    }
    if (result.status != UpdateStatus::Available) {
        showInformation(&m_window, tr("Ihre Programmversion ist aktuell"));
        return;
    }
    if (!hasInteractiveDisplay() && !wizardWithoutDisplay) {
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(tr("QuilmIP: Neue Programmversion verfügbar; der "
                                       "Update-Assistent braucht eine Anzeige.")));
        return;
    }
    UpdateWizard wizard(m_source, m_proxy, m_programFile, &m_window);
    wizard.exec();
    m_restart = wizard.restartRequested();
    emit endRequested();
}

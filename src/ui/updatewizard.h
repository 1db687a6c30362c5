#pragma once

#include "net/httpget.h"
#include "update/updatecheck.h"

#include <QWizard>

class GatedPage;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class UpdateChecker;
class UpdateInstaller;

// "QuilmUpdate": checks for a new version as it opens, shows what is new and the licence,
// downloads, checks and installs the new program file. The window keeps answering throughout:
// the check and the update are services that work on worker threads; the wizard only shows
// them. "Löschen" cancels at any moment before the install; once the install has begun, the
// wizard says so and waits for it.
class UpdateWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId
    {
        CheckPage,
        WhatsNewPage,
        LicensePage,
        DownloadPage,
        DonePage
    };

    UpdateWizard(UpdateSource source, ProxySettings proxy, QString programFile,
                 QWidget *parent = nullptr);
    ~UpdateWizard() override;

    // The user chose "Neustart" after a completed update.
    bool restartRequested() const { return m_restart; }

    void reject() override;
    int nextId() const override;

signals:
    void checkFinished();
    void installFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class CheckState
    {
        NotStarted,
        Checking,
        UpdateFound,
        NothingToDo // nothing can go on: "Verlassen" instead of "Folgende"
    };

    QWizardPage *createCheckPage();
    QWizardPage *createWhatsNewPage();
    QWizardPage *createLicensePage();
    QWizardPage *createDownloadPage();
    QWizardPage *createDonePage();
    void setCheckState(CheckState state);
    void pageShown(int pageId);

    void startCheck();
    void showCheckResult(const UpdateCheckResult &result);
    void startInstall();
    void showProgress(qint64 received, qint64 total);
    void showInstallResult(const QString &error);

    UpdateSource m_source;
    ProxySettings m_proxy;
    QString m_programFile;
    UpdateChecker *m_checker;
    UpdateInstaller *m_installer;
    UpdateCheckResult m_check;
    CheckState m_checkState = CheckState::NotStarted;
    bool m_cancelWaits = false; // a cancel came too late and waits for the install
    bool m_restart = false;

    GatedPage *m_checkPage = nullptr;
    QLabel *m_checkStatus = nullptr;
    QPlainTextEdit *m_whatsNew = nullptr;
    QPlainTextEdit *m_license = nullptr;
    QRadioButton *m_accept = nullptr;
    QLabel *m_components = nullptr;
    QLabel *m_downloadStatus = nullptr;
    QProgressBar *m_fileProgress = nullptr;
    QProgressBar *m_totalProgress = nullptr;
};

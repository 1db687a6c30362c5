#include "ui/updatewizard.h"

#include "core/uilanguage.h"
#include "update/updatechecker.h"
#include "update/updateinstall.h"
#include "update/updateinstaller.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The texts of the German text set.
QString welcomeText()
{
    return QCoreApplication::translate("UpdateWizard", "Versionsprüfung starten");
}
QString newVersionFoundText()
{
    return QCoreApplication::translate("UpdateWizard", "Neue Version gefunden");
}
QString newVersionText()
{
    return QCoreApplication::translate("UpdateWizard", "Neue Version");
}
QString noNewVersionText()
{
    return QCoreApplication::translate("UpdateWizard", "Keine neue Version vorhanden.");
}
QString newVersionAvailText()
{
    return QCoreApplication::translate("UpdateWizard", "Neue Version vorhanden.");
}
QString currentVersionText()
{
    return QCoreApplication::translate("UpdateWizard", "Aktuelle Version");
}
QString noFilesFoundText()
{
    return QCoreApplication::translate("UpdateWizard", "Keine Dateien auf dem Server vorhanden");
}
QString noUpdateOnServerText()
{
    return QCoreApplication::translate("UpdateWizard", "kein update vorhanden auf Server ...");
}
QString cannotConnectText()
{
    return QCoreApplication::translate("UpdateWizard",
                                       "Konnte kein Anschluß am Update Server machen oder");
}
QString whatsNewText()
{
    return QCoreApplication::translate("UpdateWizard", "Neues im Update");
}
QString licenseText()
{
    return QCoreApplication::translate("UpdateWizard", "Lizenzvereinbarung");
}
QString acceptLicenseText()
{
    return QCoreApplication::translate("UpdateWizard", "Ich nehme an");
}
QString notAcceptLicenseText()
{
    return QCoreApplication::translate("UpdateWizard", "Ich nehme nicht an");
}
QString componentsAvailText()
{
    return QCoreApplication::translate("UpdateWizard", "Bestandteile des Updates");
}
QString downloadingFilesText()
{
    return QCoreApplication::translate("UpdateWizard", "Lade neue Programmversion herunter");
}
QString currentProgressText()
{
    return QCoreApplication::translate("UpdateWizard", "Download Datei");
}
QString totalProgressText()
{
    return QCoreApplication::translate("UpdateWizard", "Update-Fortschritt");
}
QString updateCompleteText()
{
    return QCoreApplication::translate("UpdateWizard", "Update komplett ...");
}
QString restartInfoText()
{
    return QCoreApplication::translate("UpdateWizard", "Neustart der Anwendung erforderlich");
}
QString failedDownloadText()
{
    return QCoreApplication::translate("UpdateWizard", "Failed to download updates");
}

// The download fills the total progress up to here; checking and installing do the rest.
constexpr int downloadShare = 90;

// A text edit lays out a whole line at once, in a time that grows faster than the line (one line
// of 900 KB held the window for tens of seconds), and sets up each of its lines: longer lines are
// broken (after a blank where there is one) and the lines shown are bounded. Marks stacked on one
// letter take a time that grows with the square of their number: a line ends after more than
// any writing needs (Unicode's stream-safe bound). So no text within the update file's bounds
// holds the window.
constexpr qsizetype maxShownLineLength = 500;
constexpr qsizetype maxShownLines = 5000;
constexpr int maxMarksInARow = 30;

QString readableText(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / maxShownLineLength + 2);
    qsizetype lines = 1;
    qsizetype lineStart = 0;  // in shown
    qsizetype lastBlank = -1; // in shown
    int marks = 0;
    const auto newLine = [&](qsizetype at) {
        if (lines == maxShownLines) {
            shown.truncate(at);
            shown += QChar(0x2026);
            return false;
        }
        shown.insert(at, u'\n');
        ++lines;
        lineStart = at + 1;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            marks = 0;
            if (!newLine(shown.size()))
                return shown;
            continue;
        }
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code =
            pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        marks = QChar::isMark(code) ? marks + 1 : 0;
        if (marks > maxMarksInARow) {
            marks = 1;
            if (!newLine(shown.size()))
                return shown;
        } else if (shown.size() - lineStart + (pair ? 2 : 1) > maxShownLineLength) {
            const bool atBlank = lastBlank >= lineStart + maxShownLineLength / 2;
            if (!newLine(atBlank ? lastBlank + 1 : shown.size()))
                return shown;
        }
        if (text[i] == u' ')
            lastBlank = shown.size();
        shown += text[i];
        if (pair)
            shown += text[++i];
    }
    return shown;
}

QLabel *wrappingLabel(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString megabytes(qint64 bytes)
{
    // The German window has always shown a decimal comma here; another takes the locale's.
    const QLocale locale =
        activeUiLanguage() == UiLanguage::German ? QLocale(QLocale::German) : QLocale();
    return locale.toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}
} // namespace

// A page that is complete only when the wizard says so.
class GatedPage : public QWizardPage
{
public:
    explicit GatedPage(std::function<bool()> complete) : m_complete(std::move(complete)) {}
    bool isComplete() const override { return m_complete(); }
    void changed() { emit completeChanged(); }

private:
    std::function<bool()> m_complete;
};

UpdateWizard::UpdateWizard(UpdateSource source, ProxySettings proxy, QString programFile,
                           QWidget *parent)
    : QWizard(parent), m_source(std::move(source)), m_proxy(std::move(proxy)),
      m_programFile(std::move(programFile)), m_checker(new UpdateChecker(this)),
      m_installer(new UpdateInstaller(this))
{
    setObjectName(QStringLiteral("WebUpdateWizard1"));
    setWindowTitle(QStringLiteral("QuilmUpdate"));
    setModal(true);
    setWizardStyle(QWizard::ClassicStyle);
    // Verdana, bold, 12 pixels high: 9 points at 96 dots per inch. In pixels the wizard would
    // derive its page titles from a point size it does not have, and draw them tiny.
    QFont wizardFont(QStringLiteral("Verdana"));
    wizardFont.setBold(true);
    wizardFont.setPointSize(9);
    setFont(wizardFont);
    setMinimumSize(560, 400);

    // Where nothing can go on, "Verlassen" is the way out, and there is nothing to cancel.
    setOption(QWizard::NoCancelButtonOnLastPage);
    setButtonText(QWizard::NextButton, tr("Folgende"));
    setButtonText(QWizard::CancelButton, tr("Löschen"));
    setButtonText(QWizard::FinishButton, tr("Verlassen"));
    setButtonText(QWizard::CustomButton1, tr("Neustart"));
    setButtonText(QWizard::CustomButton2, tr("Start"));
    setButtonText(QWizard::CustomButton3, tr("Update"));
    setButtonLayout({QWizard::Stretch, QWizard::CustomButton2, QWizard::CustomButton3,
                     QWizard::NextButton, QWizard::CustomButton1, QWizard::FinishButton,
                     QWizard::CancelButton});
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        if (which == QWizard::CustomButton1) {
            m_restart = true;
            accept();
        } else if (which == QWizard::CustomButton2) {
            startCheck();
        } else if (which == QWizard::CustomButton3) {
            startInstall();
        }
    });

    setPage(CheckPage, createCheckPage());
    setPage(WhatsNewPage, createWhatsNewPage());
    setPage(LicensePage, createLicensePage());
    setPage(DownloadPage, createDownloadPage());
    setPage(DonePage, createDonePage());
    connect(this, &QWizard::currentIdChanged, this, &UpdateWizard::pageShown);

    connect(m_checker, &UpdateChecker::finished, this, &UpdateWizard::showCheckResult);
    connect(m_installer, &UpdateInstaller::progress, this, &UpdateWizard::showProgress);
    connect(m_installer, &UpdateInstaller::finished, this, &UpdateWizard::showInstallResult);
}

UpdateWizard::~UpdateWizard() = default;

QWizardPage *UpdateWizard::createCheckPage()
{
    m_checkPage = new GatedPage([this] {
        return m_checkState == CheckState::UpdateFound || m_checkState == CheckState::NothingToDo;
    });
    m_checkPage->setObjectName(QStringLiteral("checkPage"));
    m_checkPage->setTitle(welcomeText());
    m_checkStatus = wrappingLabel();
    m_checkStatus->setObjectName(QStringLiteral("checkStatus"));
    auto *layout = new QVBoxLayout(m_checkPage);
    layout->addWidget(m_checkStatus);
    layout->addStretch();
    return m_checkPage;
}

QWizardPage *UpdateWizard::createWhatsNewPage()
{
    auto *page = new QWizardPage;
    page->setObjectName(QStringLiteral("whatsNewPage"));
    page->setTitle(whatsNewText());
    m_whatsNew = new QPlainTextEdit;
    m_whatsNew->setObjectName(QStringLiteral("whatsNew"));
    m_whatsNew->setReadOnly(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_whatsNew);
    return page;
}

QWizardPage *UpdateWizard::createLicensePage()
{
    auto *page = new GatedPage([this] { return m_accept->isChecked(); });
    page->setObjectName(QStringLiteral("licensePage"));
    page->setTitle(licenseText());
    m_license = new QPlainTextEdit;
    m_license->setObjectName(QStringLiteral("license"));
    m_license->setReadOnly(true);
    m_accept = new QRadioButton(acceptLicenseText());
    m_accept->setObjectName(QStringLiteral("acceptLicense"));
    auto *decline = new QRadioButton(notAcceptLicenseText());
    decline->setObjectName(QStringLiteral("notAcceptLicense"));
    decline->setChecked(true);
    connect(m_accept, &QRadioButton::toggled, page, &GatedPage::changed);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_license);
    layout->addWidget(m_accept);
    layout->addWidget(decline);
    return page;
}

QWizardPage *UpdateWizard::createDownloadPage()
{
    auto *page = new GatedPage([] { return false; });
    page->setObjectName(QStringLiteral("downloadPage"));
    page->setTitle(downloadingFilesText());
    m_components = wrappingLabel();
    m_components->setObjectName(QStringLiteral("components"));
    m_fileProgress = new QProgressBar;
    m_fileProgress->setObjectName(QStringLiteral("fileProgress"));
    m_totalProgress = new QProgressBar;
    m_totalProgress->setObjectName(QStringLiteral("totalProgress"));
    m_downloadStatus = wrappingLabel();
    m_downloadStatus->setObjectName(QStringLiteral("downloadStatus"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(wrappingLabel(componentsAvailText() + QLatin1Char(':')));
    layout->addWidget(m_components);
    layout->addSpacing(12);
    layout->addWidget(wrappingLabel(currentProgressText()));
    layout->addWidget(m_fileProgress);
    layout->addWidget(wrappingLabel(totalProgressText()));
    layout->addWidget(m_totalProgress);
    layout->addWidget(m_downloadStatus);
    layout->addStretch();
    return page;
}

QWizardPage *UpdateWizard::createDonePage()
{
    auto *page = new QWizardPage;
    page->setObjectName(QStringLiteral("donePage"));
    page->setTitle(updateCompleteText());
    page->setFinalPage(true);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(wrappingLabel(restartInfoText()));
    layout->addStretch();
    return page;
}

int UpdateWizard::nextId() const
{
    switch (currentId()) {
    case CheckPage:
        if (m_checkState == CheckState::NothingToDo)
            return -1;
        if (!m_check.info.whatsNew.isEmpty())
            return WhatsNewPage;
        [[fallthrough]];
    case WhatsNewPage:
        if (!m_check.info.license.isEmpty())
            return LicensePage;
        [[fallthrough]];
    case LicensePage:
        return DownloadPage;
    case DownloadPage:
        return DonePage;
    default:
        return -1;
    }
}

void UpdateWizard::setCheckState(CheckState state)
{
    m_checkState = state;
    button(QWizard::CustomButton2)->setEnabled(state != CheckState::Checking);
    m_checkPage->changed();
    // The wizard weighs "Folgende" against "Verlassen" again.
    m_checkPage->setFinalPage(state == CheckState::NothingToDo);
}

void UpdateWizard::pageShown(int pageId)
{
    button(QWizard::CustomButton1)->setVisible(pageId == DonePage);
    button(QWizard::CustomButton2)->setVisible(pageId == CheckPage);
    button(QWizard::CustomButton3)->setVisible(pageId == DownloadPage);
    button(QWizard::CustomButton3)->setEnabled(!m_installer->isRunning());
    button(QWizard::NextButton)->setVisible(pageId != DownloadPage && pageId != DonePage);
    // The texts are laid out when their page first shows, one at a time.
    if (pageId == WhatsNewPage)
        m_whatsNew->setPlainText(readableText(m_check.info.whatsNew));
    if (pageId == LicensePage)
        m_license->setPlainText(readableText(m_check.info.license));
    if (pageId == DownloadPage)
        m_components->setText(QStringLiteral("%1 (%2)").arg(quotedValue(m_check.download.file),
                                                            megabytes(m_check.download.size)));
}

void UpdateWizard::showEvent(QShowEvent *event)
{
    QWizard::showEvent(event);
    // AutoStart: the check runs as the wizard opens.
    if (m_checkState == CheckState::NotStarted)
        QTimer::singleShot(0, this, &UpdateWizard::startCheck);
}

void UpdateWizard::reject()
{
    if (m_installer->isRunning()) {
        const QString tooLate = m_installer->cancel();
        if (!tooLate.isEmpty()) {
            m_downloadStatus->setText(tooLate);
            return;
        }
    }
    QWizard::reject();
}

void UpdateWizard::startCheck()
{
    if (m_checker->isChecking())
        return;
    m_checkStatus->setText(welcomeText() + QStringLiteral(" …"));
    setCheckState(CheckState::Checking);
    m_checker->check(m_source, m_proxy);
}

void UpdateWizard::showCheckResult(const UpdateCheckResult &result)
{
    m_check = result;
    CheckState state = CheckState::NothingToDo;
    QString text;
    switch (result.status) {
    case UpdateStatus::Unreachable:
        text = cannotConnectText() + QLatin1Char('\n') + result.error;
        break;
    case UpdateStatus::NoUpdateFile:
        text = noUpdateOnServerText() + QLatin1Char('\n') + result.error;
        break;
    case UpdateStatus::Rejected:
        text = result.error;
        break;
    case UpdateStatus::Current:
        text = noNewVersionText() +
               QStringLiteral("\n\n%1: %2").arg(currentVersionText(), runningVersion());
        break;
    case UpdateStatus::NoDownload:
        text = noFilesFoundText() + QStringLiteral(" (%1).").arg(currentPlatform());
        break;
    case UpdateStatus::Available: {
        text = newVersionFoundText() + QStringLiteral("\n\n") + newVersionAvailText() +
               tr("\n%1: %2\n%3: %4 vom %5")
                   .arg(currentVersionText(), runningVersion(), newVersionText(),
                        result.info.version, result.info.date.toString(tr("dd.MM.yyyy")));
        // Said before anything is fetched: an installed program is the package manager's.
        const QString folderProblem = programFolderProblem(m_programFile);
        if (folderProblem.isEmpty())
            state = CheckState::UpdateFound;
        else
            text += QStringLiteral("\n\n") + folderProblem;
        break;
    }
    }
    m_checkStatus->setText(text);
    setCheckState(state);
    emit checkFinished();
}

void UpdateWizard::startInstall()
{
    if (m_installer->isRunning())
        return;
    m_downloadStatus->setText(downloadingFilesText() + QStringLiteral(" …"));
    m_fileProgress->setValue(0);
    m_totalProgress->setValue(0);
    m_installer->start(downloadUrl(m_source.fileUrl, m_check.download), m_check.download, m_proxy,
                       m_programFile);
    button(QWizard::CustomButton3)->setEnabled(false);
}

void UpdateWizard::showProgress(qint64 received, qint64 total)
{
    const int percent = int(std::min<qint64>(100, received * 100 / std::max<qint64>(1, total)));
    m_fileProgress->setValue(percent);
    m_totalProgress->setValue(percent * downloadShare / 100);
}

void UpdateWizard::showInstallResult(const QString &error)
{
    button(QWizard::CustomButton3)->setEnabled(true);
    if (!error.isEmpty()) {
        m_downloadStatus->setText(failedDownloadText() + QLatin1Char('\n') + error);
        emit installFinished();
        return;
    }
    m_fileProgress->setValue(100);
    m_totalProgress->setValue(100);
    m_downloadStatus->setText(updateCompleteText());
    emit installFinished();
    next();
}

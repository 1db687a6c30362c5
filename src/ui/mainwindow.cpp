#include "ui/mainwindow.h"

#include "core/buildconfig.h"
#include "session/session.h"
#include "ui/artwork.h"
#include "ui/clickfilter.h"
#include "ui/errordisplay.h"
#include "ui/programminfo.h"
#include "ui/settingspage.h"
#include "ui/trayicon.h"
#include "ui/traywatch.h"
#include "ui/versioncontrol.h"
#include "ui/weblinks.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>

namespace {
// The maker's notice in the caption, between the product version and the version date.
constexpr const char *makersNotice =
    QT_TRANSLATE_NOOP("MainWindow", " \u2013 \u00a9 QUILM Software \u2013 Version vom ");

std::unique_ptr<Ui::MainWindow> setUpForm(QMainWindow *form)
{
    auto ui = std::make_unique<Ui::MainWindow>();
    ui->setupUi(form);
    return ui;
}
} // namespace

MainWindow::MainWindow(Session &session, QString programFile, QWidget *parent)
    : QMainWindow(parent), m_session(session), ui(setUpForm(this)),
      m_settingsPage(ui->AdvEinstellungen), m_memoView(*ui->Memo2)
{
    m_session.attachLogView(m_memoView);
    m_memoView.setOlderLinesRequest([this] { m_session.logBook().showOlderLines(); });
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::tickClock);
    m_clockTimer.start(1000);
    tickClock();

    setWindowIcon(quilmipIcon());
    ui->Image1->setPixmap(quilmipLogo());
    m_trayWatch = new TrayWatch(this);
    connect(m_trayWatch, &TrayWatch::availabilityChanged, this, &MainWindow::followTray);
    followTray();
    m_versionControl = new VersionControl(*ui->lblprogrammversion, *this, std::move(programFile));
    // The run ends after the wizard through the same save as "Programm beenden".
    connect(m_versionControl, &VersionControl::endRequested, this, &QWidget::close);
    createActions();
    styleWidgets();
    connect(ui->btnlogbuchleeren, &QPushButton::clicked, this, &MainWindow::btnlogbuchleerenClick);
    ui->historyPage->setSource(m_session.logBook(), m_session.historyCachePath());
    connect(ui->logViewText, &QPushButton::clicked, this,
            [this] { ui->logViews->setCurrentWidget(ui->Memo2); });
    connect(ui->logViewHistory, &QPushButton::clicked, this, [this] {
        ui->logViews->setCurrentWidget(ui->historyPage);
        ui->historyPage->refresh();
    });
    connect(m_settingsPage, &SettingsPage::edited, this,
            [this] { m_session.setSettings(m_settingsPage->settings()); });
    connect(m_settingsPage, &SettingsPage::saveClicked, this, &MainWindow::AdvMetroTile12Click);
    connect(m_settingsPage, &SettingsPage::keyringChosen, &m_session, &Session::chooseKeyring);
    connect(&m_session, &Session::keyringSettled, m_settingsPage, &SettingsPage::load);
    connect(
        m_settingsPage, &SettingsPage::webCallTestRequested, this,
        [this](const WebCallSettings &call, qsizetype position) {
            // The call goes out off the window's thread; the window answers meanwhile.
            WebCallTestAnswer answer;
            if (!runShowingErrors(this, [&] { answer = m_session.testWebCall(call, position); }))
                return; // the program is quitting
            const bool done = answer.verdict.kind == WebCallVerdict::Kind::Done;
            QString text =
                done ? tr("Erfolgreich.") : tr("Fehlgeschlagen: %1").arg(answer.verdict.reason);
            if (answer.status != 0)
                text += u' ' + tr("HTTP-Status %1: %2").arg(answer.status).arg(answer.firstLine);
            m_settingsPage->showWebCallTest(text);
        });
    connectSession();
    FormCreate();
}

MainWindow::~MainWindow()
{
    m_session.detachLogView();
}

void MainWindow::connectSession()
{
    connect(&m_session, &Session::settingsLoaded, this, &MainWindow::showSettings);
    connect(&m_session, &Session::deferredStartBegun, this, &MainWindow::showDeferredStart);
    connect(&m_session, &Session::senderNameRead, m_settingsPage, &SettingsPage::setSenderName);
    connect(&m_session, &Session::hideRequested, this, &MainWindow::hideMainForm);
    connect(&m_session, &Session::periodicCheckBegun, this,
            [this] { ui->AdvPageControl1->setCurrentWidget(ui->advLogo); });
    connect(&m_session, &Session::addressChanged, this, &MainWindow::showAddress);
    connect(&m_session, &Session::addressFound, this, &MainWindow::showAddressFound);
    connect(&m_session, &Session::connectionChecked, this, &MainWindow::showConnection);
    connect(&m_session, &Session::addressNotice, this, &MainWindow::showAddressNotice);
    connect(&m_session, &Session::checkRunningChanged, this, &MainWindow::setCheckRunning);
    connect(&m_session, &Session::notificationRunningChanged, this,
            &MainWindow::setNotificationRunning);
    connect(&m_session, &Session::errorOccurred, this,
            [this](const QString &message) { showStandardError(this, message); });
}

void MainWindow::createActions()
{
    struct ActionEntry
    {
        QAction *&action;
        const char *name;
        QString caption;
        QString hint;
        QPushButton *tile;
        void (MainWindow::*handler)();
    };
    const ActionEntry entries[] = {
        {ActAktualisieren, "ActAktualisieren", tr("jetzt aktualisieren"),
         tr("IP-Adresse erneut prüfen"), ui->AdvMetroTile5, &MainWindow::ActAktualisierenExecute},
        {ActBenachrichtigen, "ActBenachrichtigen", tr("jetzt benachrichtigen"),
         tr("Benachrichtigung gemäß Einstellungen vornehmen"), ui->AdvMetroTile6,
         &MainWindow::ActBenachrichtigenExecute},
        {ActEinstellungen, "ActEinstellungen", tr("Einstellungen"),
         tr("Voreinstellungen für die Programmnutzung"), ui->AdvMetroTile7,
         &MainWindow::ActEinstellungenExecute},
        {ActProtokoll, "ActProtokoll", tr("Protokoll ansehen"),
         tr("Liste der Aktivitäten von QuilmIP"), ui->AdvMetroTile8,
         &MainWindow::ActProtokollExecute},
        {actHilfe, "actHilfe", tr("Hilfe"), tr("Programmbeschreibung online anzeigen"),
         ui->AdvMetroTile4, &MainWindow::actHilfeExecute},
        {actFAQ, "actFAQ", tr("Quilm Forum (FAQ)"), tr("zur online Quilm Kundenplattform / FAQ"),
         ui->AdvMetroTile9, &MainWindow::actFAQExecute},
        {actKundenlogin, "actKundenlogin", tr("Kundenportal"),
         tr("Ihre Kundendaten im Quilm Kundenportal ansehen"), ui->AdvMetroTile10,
         &MainWindow::actKundenloginExecute},
        {ActProgramminfo, "ActProgramminfo", tr("Programminfo"),
         tr("Infos zu Programmversion & Hersteller"), ui->AdvMetroTile11,
         &MainWindow::ActProgramminfoExecute},
        {actAusblenden, "actAusblenden", tr("Ausblenden"), tr("Programm ausblenden (auf Task)"),
         ui->AdvMetroTile3, &MainWindow::actAusblendenExecute},
        {actBeenden, "actBeenden", tr("Beenden"), tr("Programm schließen"), ui->AdvMetroTile1,
         &MainWindow::actBeendenExecute},
    };
    for (const ActionEntry &entry : entries) {
        entry.action = new QAction(entry.caption, this);
        entry.action->setObjectName(QLatin1String(entry.name));
        entry.action->setToolTip(entry.hint);
        entry.action->setStatusTip(entry.hint);
        entry.tile->setToolTip(entry.hint);
        if (entry.handler)
            connect(entry.action, &QAction::triggered, this, entry.handler);
        QAction *action = entry.action;
        connect(entry.tile, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, entry.tile, &QWidget::setEnabled);
        addAction(action);
    }
}

void MainWindow::styleWidgets()
{
    applyMetroStyle(*this);
    QFont windowFont = font();
    windowFont.setPixelSize(13);
    setFont(windowFont);
    QFont addressFont = ui->lblIPAdresse->font();
    addressFont.setPixelSize(24);
    ui->lblIPAdresse->setFont(addressFont);
    // The value labels stand at 160 pixels, the right block at 480.
    const int spacing = ui->infoLayout->horizontalSpacing();
    ui->infoLayout->setColumnMinimumWidth(0, 160 - spacing);
    ui->infoLayout->setColumnMinimumWidth(1, 320 - spacing);
    ui->infoLayout->setColumnStretch(3, 1);
    // A long text from a broken or hostile lookup page is cut off; it must not widen the window.
    for (QLabel *value : {ui->lblIPAdresse, ui->lblseit, ui->lblvorherigeIP, ui->lblIPv6Adresse,
                          ui->lblprogrammversion, ui->lblinternetverbindung})
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont clockFont(QStringLiteral("Monospace"));
    clockFont.setStyleHint(QFont::TypeWriter);
    clockFont.setBold(true);
    clockFont.setPixelSize(20);
    ui->VrClock1->setFont(clockFont);
    ui->VrClock1->setAutoFillBackground(true);

    const QColor highlight = palette().color(QPalette::Highlight);
    const struct
    {
        QPushButton *tile;
        QColor face;
    } tiles[] = {
        {ui->AdvMetroTile5, QColor(0x00, 0x80, 0x00)},
        {ui->AdvMetroTile6, QColor(0x80, 0x80, 0x00)},
        {ui->AdvMetroTile7, QColor(0x80, 0x00, 0x80)},
        {ui->AdvMetroTile8, QColor(0x80, 0x40, 0x40)},
        {ui->AdvMetroTile4, highlight},
        {ui->AdvMetroTile9, highlight},
        {ui->AdvMetroTile10, highlight},
        {ui->AdvMetroTile11, highlight},
        {ui->AdvMetroTile3, highlight},
        {ui->AdvMetroTile1, QColor(0x80, 0x00, 0x00)},
        {ui->btnlogbuchleeren, highlight},
        {ui->logViewText, highlight},
        {ui->logViewHistory, highlight},
    };
    for (const auto &tile : tiles) {
        tile.tile->setStyleSheet(tileStyleSheet(tile.face, highlight));
        fitTileToCaption(*tile.tile);
    }
    m_settingsPage->styleTiles(highlight);
    ui->historyPage->styleTiles(highlight);
    // The switch shows which view is on.
    for (QPushButton *toggle : {ui->logViewText, ui->logViewHistory})
        toggle->setStyleSheet(toggle->styleSheet() + checkedTileStyleSheet(highlight));

    QFrame *swatches[] = {ui->Shape1, ui->Shape2, ui->Shape3, ui->Shape4, ui->Shape5, ui->Shape6};
    for (int i = 0; i < 6; ++i) {
        swatches[i]->setAutoFillBackground(true);
        // The swatch of the chosen colour must not vanish into the panel.
        swatches[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette swatchPalette = swatches[i]->palette();
        swatchPalette.setColor(QPalette::Window, colorFromValue(swatchColorValues[i]));
        swatches[i]->setPalette(swatchPalette);
        swatches[i]->installEventFilter(this);
    }
    new ClickFilter(ui->Image1, [this] { Image1Click(); });
    for (QLabel *versionLabel : {ui->Label21, ui->lblprogrammversion, ui->lblinternetverbindung})
        new ClickFilter(versionLabel, [this] { lblprogrammversionClick(); });
}

void MainWindow::setcolors(int value)
{
    m_accentValue = value;
    const QColor accent = colorFromValue(value);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::WindowText, Qt::white);
    windowPalette.setColor(QPalette::Text, Qt::white);
    windowPalette.setColor(QPalette::Window, accent);
    windowPalette.setColor(QPalette::Base, accent);
    setPalette(windowPalette);
    for (QWidget *panel :
         {static_cast<QWidget *>(ui->AdvPanel1), static_cast<QWidget *>(ui->AdvPanel2),
          static_cast<QWidget *>(ui->AdvPanel3), static_cast<QWidget *>(ui->AdvPanel9),
          static_cast<QWidget *>(ui->VrClock1)})
        setPanelColor(*panel, accent);
    m_settingsPage->setAccent(accent);
    m_session.savePrefColor(value);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QMainWindow::eventFilter(watched, event);
    const QFrame *swatches[] = {ui->Shape1, ui->Shape2, ui->Shape3,
                                ui->Shape4, ui->Shape5, ui->Shape6};
    for (int i = 0; i < 6; ++i) {
        if (watched == swatches[i]) {
            runShowingErrors(this, [this, i] { setcolors(swatchColorValues[i]); });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::FormCreate()
{
    // The pages' tabs do not exist in a stacked widget; the logo page comes first.
    ui->AdvPageControl1->setCurrentWidget(ui->advLogo);
    resize(1100, 700);
    ui->lblseit->clear();
    ui->lblvorherigeIP->clear();
    ui->lblinternetverbindung->clear();
    ui->lblIPAdresse->clear();
    ui->lblprogrammversion->clear();
    // Shown once the settings turn IPv6 on.
    ui->lblIPv6Adresse->clear();
    ui->lblIPv6Caption->hide();
    ui->lblIPv6Adresse->hide();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Centred where it first shows; shown again from the tray it stays where the user left it.
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::showSettings(const StoredSettings &stored)
{
    runShowingErrors(this, [this, &stored] { setcolors(stored.runState.prefColor); });
    m_settingsPage->load(stored.settings);
}

void MainWindow::showDeferredStart()
{
    setWindowTitle(QLatin1String(BuildConfig::productName) + QLatin1Char(' ') +
                   QLatin1String(BuildConfig::productVersion) + tr(makersNotice) +
                   ui->DateLabel1->text());
    ui->lblprogrammversion->setText(tr("Programmversion noch nicht geprüft"));
    if (m_session.isConnected())
        checkForUpdate();
    m_settingsPage->setAddressFile(m_session.notificationRun().addressFilePath());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // A second request (a signal while quitting) must not save or log again.
    if (m_closed)
        return;
    m_closed = true;
    // FormCloseQuery: the settings as shown, even a field still being typed in.
    m_session.setSettings(m_settingsPage->settings());
    m_session.close();
    emit closed();
}

void MainWindow::ActAktualisierenExecute()
{
    runShowingErrors(this, [this] { m_session.checkNow(); });
}

void MainWindow::ActBenachrichtigenExecute()
{
    runShowingErrors(this, [this] { m_session.notifyNow(); });
}

void MainWindow::ActEinstellungenExecute()
{
    ui->AdvPageControl1->setCurrentWidget(ui->AdvEinstellungen);
}

void MainWindow::ActProtokollExecute()
{
    ui->AdvPageControl1->setCurrentWidget(ui->advLogbuch);
    // The newest lines first, at the bottom.
    m_memoView.scrollToEnd();
    if (ui->logViews->currentWidget() == ui->historyPage)
        ui->historyPage->refresh();
}

void MainWindow::checkForUpdate()
{
    const Settings settings = m_session.settings();
    m_versionControl->checkAtStart(
        {settings.proxyServer, settings.proxyUser, settings.proxyPassword});
}

void MainWindow::lblprogrammversionClick()
{
    m_versionControl->click();
}

bool MainWindow::restartRequested() const
{
    return m_versionControl->restartRequested();
}

void MainWindow::Image1Click()
{
    openWebAddress(webSiteAddress());
}

void MainWindow::actHilfeExecute()
{
    openWebAddress(helpPageAddress());
}

void MainWindow::actFAQExecute()
{
    openWebAddress(forumAddress());
}

void MainWindow::actKundenloginExecute()
{
    const UserDatabase &database = m_session.database();
    openWebAddress(portalAddress(database.fieldText(QStringLiteral("Email")),
                                 database.fieldText(QStringLiteral("LoginPW"))));
}

void MainWindow::ActProgramminfoExecute()
{
    showProgramminfo(runningProgramFacts(m_session.appPath()), this);
}

void MainWindow::actBeendenExecute()
{
    close();
}

void MainWindow::actAusblendenExecute()
{
    hideMainForm();
}

void MainWindow::showMainForm()
{
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::hideMainForm()
{
    if (m_tray)
        hide();
    else
        showMinimized();
}

void MainWindow::bringForward(const std::function<void(bool inFront)> &told)
{
    showMainForm();
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return told(true);
    // A Wayland compositor may keep a window from coming forward unasked.
    constexpr int activationGraceMs = 2000;
    QTimer::singleShot(activationGraceMs, this, [this, told] { told(isActiveWindow()); });
}

void MainWindow::toggleFromTray()
{
    if (isVisible() && !isMinimized() && isActiveWindow())
        hideMainForm();
    else
        showMainForm();
}

// The icon comes and goes with the desktop's tray, at any time of the run.
void MainWindow::followTray()
{
    if (m_trayWatch->isAvailable() == hasTray())
        return;
    if (!m_trayWatch->isAvailable()) {
        delete m_tray;
        m_tray = nullptr;
        // Hidden into a tray that has gone: back onto the taskbar, never out of reach.
        if (m_shown && isHidden() && !m_closed)
            showMinimized();
        return;
    }
    m_tray = new TrayIcon(*this, m_trayWatch->kind() == TrayWatch::Kind::StatusNotifier);
    m_tray->setTip(m_trayTip);
    connect(m_tray, &TrayIcon::showRequested, this, &MainWindow::showMainForm);
    connect(m_tray, &TrayIcon::hideRequested, this, &MainWindow::hideMainForm);
    connect(m_tray, &TrayIcon::toggleRequested, this, &MainWindow::toggleFromTray);
    connect(m_tray, &TrayIcon::closeRequested, this, &QWidget::close);
    // Minimised while there was no tray: a minimised window belongs in the tray.
    if (isVisible() && isMinimized())
        hide();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimising sends the window into the tray, once the state change has settled.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray)
        QTimer::singleShot(0, this, &QWidget::hide);
}

void MainWindow::btnlogbuchleerenClick()
{
    runShowingErrors(this, [this] { m_session.clearLog(); });
}

void MainWindow::AdvMetroTile12Click()
{
    if (const QString problem = m_settingsPage->webCallListProblem(); !problem.isEmpty()) {
        showStandardError(this, problem);
        return;
    }
    m_session.setSettings(m_settingsPage->settings());
    m_session.applySettings();
}

void MainWindow::tickClock()
{
    ui->VrClock1->setText(m_session.clock().now().time().toString(QStringLiteral("HH:mm:ss")));
}

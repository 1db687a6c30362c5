#include "ui/settingspage.h"

#include "notify/webcall.h"
#include "ui/autostart.h"
#include "ui/errordisplay.h"
#include "ui/securitychoice.h"
#include "ui/windowstyle.h"
#include "ui_settingspage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <utility>

namespace {
// How the list names a call: its name, or its place.
QString webCallListText(const WebCallSettings &call, int row)
{
    const QString name = call.name.simplified();
    return name.isEmpty()
               ? QCoreApplication::translate("SettingsPage", "Web-Aufruf %1").arg(row + 1)
               : name;
}
} // namespace

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::SettingsPage>()),
      m_autostartEntry(autostartEntryPath())
{
    ui->setupUi(this);
    // The fields offer what the settings file takes.
    for (const auto &[field, key] :
         {std::pair<QSpinBox *, const char *>{ui->AdvSpinEdit1, "Einstellungen/Interval"},
          {ui->edtEmailPort, "EMAIL/Port"},
          {ui->edtftpport, "FTP/Port"}}) {
        const NumberRange range = settingRange(QLatin1String(key));
        field->setRange(range.low, range.high);
    }
    followUsualPorts(ui->cbEmailSecurity, ui->edtEmailPort, {25, 587, 465});
    followUsualPorts(ui->cbftpsecurity, ui->edtftpport, {21, 21});
    ui->cbWebInhaltstyp->addItems(webCallContentTypes());
    ui->cbWebInhaltstyp->setCurrentText(Settings().webContentType);
    // The row of list buttons must not squeeze a caption.
    for (QPushButton *button :
         {ui->btnWebNeu, ui->btnWebEntfernen, ui->btnWebHoch, ui->btnWebRunter})
        fitTileToCaption(*button);
    fitWebTestTile();
    ui->cbWebMethode->addItem(tr("automatisch"), QString());
    for (const QString &method : webCallMethods())
        ui->cbWebMethode->addItem(method, method);
    connect(ui->lstWebAufrufe, &QListWidget::currentRowChanged, this, &SettingsPage::chooseWebCall);
    connect(ui->btnWebNeu, &QPushButton::clicked, this, &SettingsPage::addWebCall);
    connect(ui->btnWebEntfernen, &QPushButton::clicked, this, &SettingsPage::removeWebCall);
    connect(ui->btnWebHoch, &QPushButton::clicked, this, [this] { moveWebCall(-1); });
    connect(ui->btnWebRunter, &QPushButton::clicked, this, [this] { moveWebCall(1); });
    connect(ui->btnWebTesten, &QPushButton::clicked, this, [this] {
        m_webTestCaption = ui->btnWebTesten->text();
        setWebCallTestRunning(true);
        emit webCallTestRequested(shownWebCall(), m_shownWebCall);
    });
    connect(ui->edtWebName, &QLineEdit::textChanged, this, [this] {
        if (QListWidgetItem *item = ui->lstWebAufrufe->item(m_shownWebCall))
            item->setText(webCallListText(shownWebCall(), m_shownWebCall));
    });
    connect(ui->cbWebVorlage, &QComboBox::currentIndexChanged, this,
            &SettingsPage::cbWebVorlageChange);
    connect(ui->chkAutostart, &QCheckBox::clicked, this, &SettingsPage::chkAutostartClick);
    connect(ui->AdvMetroTile12, &QPushButton::clicked, this, &SettingsPage::saveClicked);
    connect(ui->chkKeyring, &QCheckBox::clicked, this, [this](bool on) {
        ui->chkKeyring->setEnabled(false);
        emit keyringChosen(on);
    });
    // A page asked before the settings are loaded shows the one call a missing file gives.
    listWebCalls({WebCallSettings()}, 0);
    announceEdits();
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::announceEdits()
{
    const auto changed = [this] {
        if (!m_loading)
            emit edited();
    };
    for (QCheckBox *box : {ui->CheckBox1, ui->CheckBox2, ui->chkHinweis, ui->chkIPv6, ui->CheckBox3,
                           ui->CheckBox5, ui->CheckBox4, ui->chkWebAktiv})
        connect(box, &QCheckBox::toggled, this, changed);
    // The text, not the value: the minutes count as typed, before the field is left.
    for (QSpinBox *number :
         {static_cast<QSpinBox *>(ui->AdvSpinEdit1), ui->edtEmailPort, ui->edtftpport})
        connect(number, &QSpinBox::textChanged, this, changed);
    for (QComboBox *choice : {ui->cbEmailSecurity, ui->cbftpsecurity, ui->cbWebVorlage,
                              ui->cbWebInhaltstyp, ui->cbWebMethode, ui->cbSprache})
        connect(choice, &QComboBox::currentIndexChanged, this, changed);
    for (QLineEdit *line :
         {ui->edtemailName, ui->edtEmailAdresse, ui->edtEmailServer, ui->edtEmailUser,
          ui->edtEmailPassword, ui->edtftphost, ui->edtftpuser, ui->edtftppassword,
          ui->edtftptarget, ui->edtProxyserver, ui->edtProxyUser, ui->edtProxyPassword,
          ui->edtWebAdresse, ui->edtWebBenutzer, ui->edtWebPasswort, ui->edtWebName})
        connect(line, &QLineEdit::textChanged, this, changed);
    for (QPlainTextEdit *text : {ui->edtLookupServices, ui->edtLookupServicesV6, ui->edtemailrec,
                                 ui->edtWebInhalt, ui->edtWebKopfzeilen})
        connect(text, &QPlainTextEdit::textChanged, this, changed);
}

void SettingsPage::load(const Settings &settings)
{
    m_loading = true;
    ui->CheckBox1->setChecked(settings.minimieren);
    ui->CheckBox2->setChecked(settings.informOnStart);
    ui->AdvSpinEdit1->setValue(settings.interval);
    ui->edtLookupServices->setPlainText(settings.lookupServices);
    ui->chkHinweis->setChecked(settings.hinweis);
    ui->chkIPv6->setChecked(settings.ipv6);
    ui->edtLookupServicesV6->setPlainText(settings.lookupServicesV6);
    ui->CheckBox3->setChecked(settings.emailActive);
    ui->edtemailName->setText(settings.emailName);
    ui->edtEmailAdresse->setText(settings.emailAdresse);
    ui->edtEmailServer->setText(settings.emailServer);
    ui->edtEmailUser->setText(settings.emailUser);
    ui->edtEmailPassword->setText(settings.emailPassword);
    ui->CheckBox5->setChecked(settings.emailAuthent);
    ui->edtemailrec->setPlainText(settings.emailRec);
    // The choice first: it puts its usual port into the field, which the stored one replaces.
    ui->cbEmailSecurity->setCurrentIndex(settings.emailSecurity);
    ui->edtEmailPort->setValue(settings.emailPort);
    ui->CheckBox4->setChecked(settings.ftpActive);
    ui->edtftphost->setText(settings.ftpHost);
    ui->edtftpuser->setText(settings.ftpUser);
    ui->edtftppassword->setText(settings.ftpPassword);
    ui->edtftptarget->setText(settings.ftpTarget);
    ui->cbftpsecurity->setCurrentIndex(settings.ftpSecurity);
    ui->edtftpport->setValue(settings.ftpPort);
    ui->edtProxyserver->setText(settings.proxyServer);
    ui->edtProxyUser->setText(settings.proxyUser);
    ui->edtProxyPassword->setText(settings.proxyPassword);
    listWebCalls(webCalls(settings), 0);
    ui->cbSprache->setCurrentIndex(settings.language);
    ui->chkKeyring->setChecked(settings.keyring);
    ui->chkKeyring->setEnabled(true);
    // An empty field there means the keyring's password, not none.
    const QString inKeyring = settings.keyring ? tr("im Schlüsselbund") : QString();
    for (QLineEdit *password :
         {ui->edtEmailPassword, ui->edtftppassword, ui->edtProxyPassword, ui->edtWebPasswort})
        password->setPlaceholderText(inKeyring);
    // Not a setting: the autostart entry itself says whether it is on.
    ui->chkAutostart->setChecked(isAutostartEnabled(m_autostartEntry));
    m_loading = false;
    emit edited();
}

Settings SettingsPage::settings() const
{
    Settings settings;
    settings.minimieren = ui->CheckBox1->isChecked();
    settings.informOnStart = ui->CheckBox2->isChecked();
    settings.interval = ui->AdvSpinEdit1->minutes();
    settings.lookupServices = ui->edtLookupServices->toPlainText();
    settings.hinweis = ui->chkHinweis->isChecked();
    settings.ipv6 = ui->chkIPv6->isChecked();
    settings.lookupServicesV6 = ui->edtLookupServicesV6->toPlainText();
    settings.emailActive = ui->CheckBox3->isChecked();
    settings.emailName = ui->edtemailName->text();
    settings.emailAdresse = ui->edtEmailAdresse->text();
    settings.emailServer = ui->edtEmailServer->text();
    settings.emailUser = ui->edtEmailUser->text();
    settings.emailPassword = ui->edtEmailPassword->text();
    settings.emailAuthent = ui->CheckBox5->isChecked();
    settings.emailRec = ui->edtemailrec->toPlainText();
    settings.emailPort = ui->edtEmailPort->value();
    settings.emailSecurity = ui->cbEmailSecurity->currentIndex();
    settings.ftpActive = ui->CheckBox4->isChecked();
    settings.ftpHost = ui->edtftphost->text();
    settings.ftpUser = ui->edtftpuser->text();
    settings.ftpPassword = ui->edtftppassword->text();
    settings.ftpTarget = ui->edtftptarget->text();
    settings.ftpPort = ui->edtftpport->value();
    settings.ftpSecurity = ui->cbftpsecurity->currentIndex();
    settings.proxyServer = ui->edtProxyserver->text();
    settings.proxyUser = ui->edtProxyUser->text();
    settings.proxyPassword = ui->edtProxyPassword->text();
    setWebCalls(settings, webCallList());
    settings.keyring = ui->chkKeyring->isChecked();
    settings.language = ui->cbSprache->currentIndex();
    return settings;
}

void SettingsPage::setSenderName(const QString &name)
{
    ui->edtemailName->setText(name);
}

void SettingsPage::setAddressFile(const QString &path)
{
    ui->edtftpsource->setText(path);
}

void SettingsPage::setAccent(const QColor &accent)
{
    for (QWidget *panel :
         {static_cast<QWidget *>(ui->AdvPanel4), static_cast<QWidget *>(ui->AdvPanel5),
          static_cast<QWidget *>(ui->AdvPanel6), static_cast<QWidget *>(ui->AdvPanel7),
          static_cast<QWidget *>(ui->AdvPanel8), static_cast<QWidget *>(ui->grpIpErmittlung),
          static_cast<QWidget *>(ui->grpWebAufruf)})
        setPanelColor(*panel, accent);
    for (QWidget *field : {ui->edtProxyserver, ui->edtProxyUser, ui->edtProxyPassword})
        field->setPalette(QApplication::palette(field));
}

void SettingsPage::styleTiles(const QColor &highlight)
{
    for (QPushButton *tile : {ui->AdvMetroTile12, ui->btnWebNeu, ui->btnWebEntfernen,
                              ui->btnWebHoch, ui->btnWebRunter, ui->btnWebTesten}) {
        tile->setStyleSheet(tileStyleSheet(highlight, highlight));
        fitTileToCaption(*tile);
    }
    fitWebTestTile();
}

// Wide enough for its busy caption as well.
void SettingsPage::fitWebTestTile()
{
    const QString caption = ui->btnWebTesten->text();
    ui->btnWebTesten->setText(tr("Test läuft …"));
    fitTileToCaption(*ui->btnWebTesten);
    ui->btnWebTesten->setText(caption);
    fitTileToCaption(*ui->btnWebTesten);
}

WebCallSettings SettingsPage::shownWebCall() const
{
    // What the fields do not show (the password's keyring entry) stays with the call.
    WebCallSettings call = m_webCalls.value(m_shownWebCall);
    call.active = ui->chkWebAktiv->isChecked();
    call.name = ui->edtWebName->text();
    call.templateChoice = ui->cbWebVorlage->currentIndex();
    call.url = ui->edtWebAdresse->text();
    call.method = ui->cbWebMethode->currentData().toString();
    call.headers = ui->edtWebKopfzeilen->toPlainText();
    call.body = ui->edtWebInhalt->toPlainText();
    call.contentType = ui->cbWebInhaltstyp->currentText();
    call.user = ui->edtWebBenutzer->text();
    call.password = ui->edtWebPasswort->text();
    return call;
}

void SettingsPage::showWebCall(const WebCallSettings &call)
{
    const bool loading = std::exchange(m_loading, true);
    ui->chkWebAktiv->setChecked(call.active);
    ui->edtWebName->setText(call.name);
    ui->cbWebVorlage->setCurrentIndex(call.templateChoice);
    ui->edtWebAdresse->setText(call.url);
    // A method the choice does not offer (a hand-edited file) is kept as it stands.
    if (ui->cbWebMethode->findData(call.method) < 0)
        ui->cbWebMethode->addItem(call.method, call.method);
    ui->cbWebMethode->setCurrentIndex(ui->cbWebMethode->findData(call.method));
    ui->edtWebKopfzeilen->setPlainText(call.headers);
    ui->edtWebInhalt->setPlainText(call.body);
    // A type the choice does not offer (a hand-edited file) shows as the default.
    const bool offered = ui->cbWebInhaltstyp->findText(call.contentType) >= 0;
    ui->cbWebInhaltstyp->setCurrentText(offered ? call.contentType : WebCallSettings().contentType);
    ui->edtWebBenutzer->setText(call.user);
    ui->edtWebPasswort->setText(call.password);
    ui->lblWebTestErgebnis->clear();
    m_loading = loading;
}

QList<WebCallSettings> SettingsPage::webCallList() const
{
    QList<WebCallSettings> calls = m_webCalls;
    calls[m_shownWebCall] = shownWebCall();
    return calls;
}

void SettingsPage::listWebCalls(const QList<WebCallSettings> &calls, int current)
{
    m_webCalls = calls;
    m_shownWebCall = current;
    {
        const QSignalBlocker quiet(ui->lstWebAufrufe);
        ui->lstWebAufrufe->clear();
        for (int row = 0; row < calls.size(); ++row)
            ui->lstWebAufrufe->addItem(webCallListText(calls[row], row));
        ui->lstWebAufrufe->setCurrentRow(current);
    }
    showWebCall(calls[current]);
    enableWebCallList();
}

// While a test is out, the list stays as it is, so that its answer shows beside its call.
void SettingsPage::enableWebCallList()
{
    const bool idle = !m_webCallTestRunning;
    const qsizetype count = m_webCalls.size();
    ui->lstWebAufrufe->setEnabled(idle);
    ui->btnWebNeu->setEnabled(idle && count < mostWebCalls);
    ui->btnWebEntfernen->setEnabled(idle && count > 1);
    ui->btnWebHoch->setEnabled(idle && m_shownWebCall > 0);
    ui->btnWebRunter->setEnabled(idle && m_shownWebCall + 1 < count);
    ui->btnWebTesten->setEnabled(idle);
}

void SettingsPage::setWebCallTestRunning(bool running)
{
    m_webCallTestRunning = running;
    ui->btnWebTesten->setText(running ? tr("Test läuft …") : m_webTestCaption);
    if (running)
        ui->lblWebTestErgebnis->setText(tr("Wird gesendet …"));
    enableWebCallList();
}

void SettingsPage::chooseWebCall(int row)
{
    if (row >= 0 && row != m_shownWebCall)
        listWebCalls(webCallList(), row);
}

void SettingsPage::addWebCall()
{
    QList<WebCallSettings> calls = webCallList();
    calls << WebCallSettings();
    listWebCalls(calls, int(calls.size() - 1));
    emit edited();
}

void SettingsPage::removeWebCall()
{
    QList<WebCallSettings> calls = webCallList();
    calls.removeAt(m_shownWebCall);
    listWebCalls(calls, std::min(m_shownWebCall, int(calls.size() - 1)));
    emit edited();
}

void SettingsPage::moveWebCall(int by)
{
    QList<WebCallSettings> calls = webCallList();
    calls.swapItemsAt(m_shownWebCall, m_shownWebCall + by);
    listWebCalls(calls, m_shownWebCall + by);
    emit edited();
}

QString SettingsPage::webCallListProblem() const
{
    const QList<WebCallSettings> calls = webCallList();
    QStringList names;
    for (qsizetype row = 0; row < calls.size(); ++row) {
        const QString listed = webCallListText(calls[row], int(row));
        // The retry and the holds tell the calls apart by their names.
        const QString name = calls[row].name.simplified();
        if (!name.isEmpty() && names.contains(name, Qt::CaseInsensitive))
            return tr("Zwei Web-Aufrufe heißen „%1“; geben Sie jedem einen eigenen Namen.")
                .arg(name);
        names << name;
        if (const QString problem = headerLinesProblem(calls[row].headers); !problem.isEmpty())
            return tr("Web-Aufruf „%1“: %2").arg(listed, problem);
    }
    return {};
}

void SettingsPage::showWebCallTest(const QString &text)
{
    setWebCallTestRunning(false);
    ui->lblWebTestErgebnis->setText(text);
}

// The user's choice of a template fills the fields, which stay editable. A template without
// authentication empties user and password, so that no credentials go to another service.
void SettingsPage::cbWebVorlageChange(int index)
{
    if (m_loading || index == int(WebCallTemplate::Custom))
        return;
    const WebCallPreset preset = webCallPreset(WebCallTemplate(index));
    ui->edtWebAdresse->setText(preset.url);
    ui->edtWebInhalt->setPlainText(preset.body);
    ui->cbWebInhaltstyp->setCurrentText(preset.contentType);
    ui->cbWebMethode->setCurrentIndex(ui->cbWebMethode->findData(preset.method));
    ui->edtWebKopfzeilen->setPlainText(preset.headers);
    if (!preset.basicAuthentication) {
        ui->edtWebBenutzer->clear();
        ui->edtWebPasswort->clear();
    }
}

// The choice takes effect at once; the box then shows what the entry says, also after a failure.
void SettingsPage::chkAutostartClick(bool checked)
{
    runShowingErrors(this, [this, checked] {
        setAutostart(m_autostartEntry, checked, QCoreApplication::applicationFilePath());
    });
    ui->chkAutostart->setChecked(isAutostartEnabled(m_autostartEntry));
}

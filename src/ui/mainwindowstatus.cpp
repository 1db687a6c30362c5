// The session's state as the window shows it.
#include "monitor/iplookup.h"
#include "session/session.h"
#include "ui/desktopnotice.h"
#include "ui/mainwindow.h"
#include "ui/trayicon.h"
#include "ui_mainwindow.h"

namespace {
constexpr int trayTipMaxLength = 127;
} // namespace

void MainWindow::showAddress(const AddressState &address)
{
    ui->lblIPAdresse->setText(address.current);
    ui->lblvorherigeIP->setText(address.previous);
    ui->lblseit->setText(address.since);
    ui->lblIPv6Caption->setVisible(address.ipv6);
    ui->lblIPv6Adresse->setVisible(address.ipv6);
    ui->lblIPv6Adresse->setText(address.currentIpv6);
}

void MainWindow::showConnection(bool connected)
{
    ui->lblinternetverbindung->setText(connected ? tr("Internetverbindung vorhanden")
                                                 : tr("keine Internetverbindung"));
}

// A check looked the address up: the tray names it, and without one the user sees why, e.g. on
// a machine without Internet.
void MainWindow::showAddressFound(const AddressState &address)
{
    QString trayTip = tr("QuilmIP --- Ihre IP: ") + address.current;
    if (address.ipv6)
        trayTip += QStringLiteral("\nIPv6: ") + address.currentIpv6;
    m_trayTip = trayTip.left(trayTipMaxLength);
    if (m_tray)
        m_tray->setTip(m_trayTip);

    if (!address.source.isEmpty()) {
        ui->lblIPAdresse->setToolTip(tr("IP-Adresse ermittelt über ") +
                                     pageForDisplay(address.source));
        return;
    }
    QString tip = tr("Kein Dienst hat eine IP-Adresse geliefert");
    if (!address.failure.isEmpty())
        tip += tr("\nZuletzt: ") + address.failure;
    ui->lblIPAdresse->setToolTip(tip);
}

void MainWindow::showAddressNotice(const QString &address, const QString &previous,
                                   AddressFamily family)
{
    const QString name =
        family == AddressFamily::IPv6 ? QStringLiteral("IPv6") : QStringLiteral("IP");
    const QString title = tr("Neue %1-Adresse: ").arg(name) + address;
    const QString text = tr("vorherige bekannte %1: ").arg(name) + previous;
    // Without a tray icon the desktop's notification service shows it, where one runs.
    if (m_tray)
        m_tray->showNotice(title, text);
    else
        showDesktopNotice(title, text);
}

// The tile is disabled (its busy colour) and says what is going on while the work runs.
void MainWindow::setNotificationRunning(bool running)
{
    ActBenachrichtigen->setEnabled(!running);
    ui->AdvMetroTile6->setText(running ? tr("Benachrichtigung läuft …")
                                       : tr("jetzt benachrichtigen"));
}

void MainWindow::setCheckRunning(bool running)
{
    ActAktualisieren->setEnabled(!running);
    ui->AdvMetroTile5->setText(running ? tr("IP-Adresse wird geprüft …")
                                       : tr("jetzt aktualisieren"));
}

// The window's fields as the IP check and the notification run see them.
#include "ui/mainwindow.h"
#include "ui/trayicon.h"
#include "ui_mainwindow.h"

namespace {
constexpr int trayTipMaxLength = 127;
} // namespace

void MainWindow::setConnectionStatus(const QString &text)
{
    ui->lblinternetverbindung->setText(text);
}

QString MainWindow::currentAddress() const
{
    return ui->lblIPAdresse->text();
}

void MainWindow::setCurrentAddress(const QString &address)
{
    ui->lblIPAdresse->setText(address);
}

QString MainWindow::previousAddress() const
{
    return ui->lblvorherigeIP->text();
}

bool MainWindow::informOnStart() const
{
    return ui->CheckBox2->isChecked();
}

ProxySettings MainWindow::proxySettings() const
{
    return {ui->edtProxyserver->text(), ui->edtProxyUser->text(), ui->edtProxyPassword->text()};
}

void MainWindow::setTrayTip(const QString &tip)
{
    m_trayTip = tip.left(trayTipMaxLength);
    if (m_tray)
        m_tray->setTip(m_trayTip);
}

void MainWindow::appendLog(const QString &text)
{
    m_logBook.append(text);
}

void MainWindow::runNotification()
{
    m_notificationRun.execute();
}

bool MainWindow::notificationPending() const
{
    return m_notificationRun.hasPendingFailure();
}

void MainWindow::setPreviousAddress(const QString &address)
{
    ui->lblvorherigeIP->setText(address);
}

void MainWindow::setSince(const QString &stamp)
{
    ui->lblseit->setText(stamp);
}

bool MainWindow::ftpEnabled() const
{
    return ui->CheckBox4->isChecked();
}

bool MainWindow::mailEnabled() const
{
    return ui->CheckBox3->isChecked();
}

void MainWindow::saveLog()
{
    m_logBook.save();
}

void MainWindow::setNotificationRunning(bool running)
{
    ActBenachrichtigen->setEnabled(!running);
}

void MainWindow::setCheckRunning(bool running)
{
    ActAktualisieren->setEnabled(!running);
}

#pragma once

#include "ui/logmemoview.h"
#include "ui/windowstyle.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class Session;
class SettingsPage;
class TrayIcon;
class TrayWatch;
class VersionControl;
struct AddressState;
enum class AddressFamily;
struct StoredSettings;

namespace Ui {
class MainWindow;
}

// Form1: the main window. It shows what the session signals and hands it what the user does.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // programFile: the program file that an update replaces.
    MainWindow(Session &session, QString programFile, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The text for the tray icon's tooltip, kept here until the tray icon exists.
    const QString &trayTip() const { return m_trayTip; }
    bool hasTray() const { return m_tray != nullptr; }

    // ShowMainForm and HideMainForm: into the tray while there is one, else just minimised, so
    // that the window can always be brought back.
    void showMainForm();
    void hideMainForm();
    // A second start asks for the window: shown and to the front where the window system lets
    // a program come forward by itself.
    void bringForward(const std::function<void(bool inFront)> &told);
    // The tray icon's left click where the desktop's host reports it: to the front, or into the
    // tray from the front.
    void toggleFromTray();

    // Applies the accent colour (a stored colour value) to the panels and the clock, and
    // stores it.
    void setcolors(int value);
    int accentColorValue() const { return m_accentValue; }

    VersionControl &versionControl() { return *m_versionControl; }
    // The update wizard ended the run with "Neustart": the new program starts after this one.
    bool restartRequested() const;
    // The close handler has run: the settings and the log book are saved.
    bool isClosed() const { return m_closed; }

signals:
    // The close handler has run; the application ends.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followTray();
    void createActions();
    void styleWidgets();
    void connectSession();
    void FormCreate();
    void showSettings(const StoredSettings &stored);
    void showDeferredStart();
    void showAddress(const AddressState &address);
    void showConnection(bool connected);
    void showAddressFound(const AddressState &address);
    void showAddressNotice(const QString &address, const QString &previous, AddressFamily family);
    void setCheckRunning(bool running);
    void setNotificationRunning(bool running);

    void ActAktualisierenExecute();
    void ActBenachrichtigenExecute();
    void ActEinstellungenExecute();
    void ActProtokollExecute();
    void actBeendenExecute();
    void actAusblendenExecute();
    void btnlogbuchleerenClick();
    void AdvMetroTile12Click();
    void tickClock();

    void checkForUpdate();
    void lblprogrammversionClick();
    void Image1Click();
    void actHilfeExecute();
    void actFAQExecute();
    void actKundenloginExecute();
    void ActProgramminfoExecute();

    Session &m_session;
    std::unique_ptr<Ui::MainWindow> ui;
    SettingsPage *m_settingsPage;
    LogMemoView m_memoView;
    QTimer m_clockTimer;
    QString m_trayTip = QStringLiteral("QuilmIP");
    TrayWatch *m_trayWatch = nullptr;
    TrayIcon *m_tray = nullptr;
    VersionControl *m_versionControl = nullptr;
    bool m_shown = false;
    bool m_closed = false;
    int m_accentValue = defaultAccentValue;

    QAction *ActAktualisieren = nullptr;
    QAction *ActBenachrichtigen = nullptr;
    QAction *ActEinstellungen = nullptr;
    QAction *ActProtokoll = nullptr;
    QAction *actHilfe = nullptr;
    QAction *actFAQ = nullptr;
    QAction *actKundenlogin = nullptr;
    QAction *ActProgramminfo = nullptr;
    QAction *actAusblenden = nullptr;
    QAction *actBeenden = nullptr;
};

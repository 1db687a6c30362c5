#pragma once

#include "store/settings.h"

#include <QWidget>
#include <memory>

namespace Ui {
class SettingsPage;
}

// The page "Einstellungen": the only place that reads the settings from widgets and writes them
// into widgets. Every edit is announced, so that the session always has the settings as shown.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPage(QWidget *parent = nullptr);
    ~SettingsPage() override;

    // Shows the settings; the address state and the colour are not on this page.
    void load(const Settings &settings);
    Settings settings() const;

    void setSenderName(const QString &name);
    // The file the upload sends, shown read-only.
    void setAddressFile(const QString &path);

    // Why the web call list cannot be kept as it stands (two calls of one name, header lines the
    // call would refuse), German; empty when it can.
    QString webCallListProblem() const;

    // What "Jetzt testen" brought back for the call shown; the tile, busy since the click, is
    // free again.
    void showWebCallTest(const QString &text);

    // The group panels take the accent colour; the proxy fields keep the system's colours.
    void setAccent(const QColor &accent);
    void styleTiles(const QColor &highlight);

signals:
    void edited();
    // "Speichern" (AdvMetroTile12).
    void saveClicked();
    // The user chose where the passwords live; the box waits for the next load to show the
    // outcome.
    void keyringChosen(bool on);
    // "Jetzt testen" for the call shown, at its place in the list.
    void webCallTestRequested(const WebCallSettings &call, qsizetype position);

private:
    void announceEdits();
    void chkAutostartClick(bool checked);
    void cbWebVorlageChange(int index);
    // The web call list: the fields show the call chosen in it.
    WebCallSettings shownWebCall() const;
    void showWebCall(const WebCallSettings &call);
    QList<WebCallSettings> webCallList() const;
    void chooseWebCall(int row);
    void listWebCalls(const QList<WebCallSettings> &calls, int current);
    void addWebCall();
    void removeWebCall();
    void moveWebCall(int by);
    void enableWebCallList();
    void setWebCallTestRunning(bool running);
    void fitWebTestTile();

    std::unique_ptr<Ui::SettingsPage> ui;
    QString m_autostartEntry;
    bool m_loading = false;
    // The calls as the list holds them; the one shown has its fields as the truth.
    QList<WebCallSettings> m_webCalls;
    int m_shownWebCall = 0;
    bool m_webCallTestRunning = false;
    QString m_webTestCaption; // "Jetzt testen", as the form gives it
};

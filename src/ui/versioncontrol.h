#pragma once

#include "net/httpget.h"
#include "update/updatecheck.h"

#include <QObject>
#include <QString>

class QLabel;
class QWidget;
class UpdateChecker;

// The version label lblprogrammversion: the check at the deferred start and the click that asks
// again and opens the update wizard. It only connects to the update check service: the window
// keeps answering while the server is asked, and one answer serves everybody waiting for it.
class VersionControl : public QObject
{
    Q_OBJECT

public:
    // programFile: the program file that an update replaces (in the program folder).
    VersionControl(QLabel &label, QWidget &window, QString programFile);

    void setSource(UpdateSource source) { m_source = std::move(source); }
    const UpdateSource &source() const { return m_source; }

    // The check at the deferred start, when a connection exists: the proxy fields are copied
    // for this run; when the server has answered, the label says whether a newer version
    // exists. Returns at once.
    void checkAtStart(const ProxySettings &proxy);
    // lblprogrammversionClick. Returns at once; the answer, the message or the wizard follow.
    // A click while a check runs (the one at start, or an earlier click's) is answered by that
    // check: it sends no request of its own and is never dropped.
    void click();

    bool isChecking() const;
    bool restartRequested() const { return m_restart; }

    // Tests drive the wizard on the offscreen platform; without a display the program itself
    // never opens it.
    bool wizardWithoutDisplay = false;

signals:
    // The wizard has closed after an update was found: the program ends.
    void endRequested();

private:
    void ask();
    void answered(const UpdateCheckResult &result);
    void answerClick(const UpdateCheckResult &result);

    QLabel &m_label;
    QWidget &m_window;
    QString m_programFile;
    UpdateChecker *m_checker;
    UpdateSource m_source = defaultUpdateSource();
    ProxySettings m_proxy;
    bool m_startWaits = false;  // the check at start waits for the answer to show it
    bool m_clickWaits = false;  // a click waits for the answer
    QString m_labelBeforeClick; // shown again once a click's own check has answered
    bool m_restoreLabel = false;
    bool m_restart = false;
};

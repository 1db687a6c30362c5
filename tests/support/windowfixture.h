#pragma once

#include "session/session.h"
#include "support/fakenetwork.h"
#include "ui/mainwindow.h"
#include "ui/versioncontrol.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The session and its main window in a temporary program folder, with a fake network.
struct WindowFixture
{
    QTemporaryDir folder;
    FakeConnection connection;
    FakeLookup lookup;
    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;

    ChannelFactory channels; // empty: the session's standard channels
    // The program folder; empty: the temporary folder.
    QString programFolder;
    // Where the window asks for updates; by default nowhere, so that no test reaches a server.
    UpdateSource updateSource;

    QString appPath() const { return folder.path() + QLatin1Char('/'); }
    // The user's data folder, inside the temporary folder as well.
    QString dataPath() const
    {
        QDir(folder.path()).mkpath(QStringLiteral("data"));
        return folder.filePath(QStringLiteral("data/"));
    }
    // Starts the program anew: a new session and window on the same folders.
    void start()
    {
        window.reset();
        session.reset();
        session = std::make_unique<Session>(programFolder.isEmpty() ? appPath() : programFolder,
                                            dataPath(), connection, lookup, channels);
        // Never the test program itself: an update test replaces this file.
        window = std::make_unique<MainWindow>(*session, appPath() + QStringLiteral("quilmip"));
        window->versionControl().setSource(updateSource);
        window->show();
        session->start();
    }
    bool waitForDeferredStart()
    {
        return QTest::qWaitFor([this] { return session->checkTimer().isActive(); }, 5000);
    }
    template <typename T> T *field(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    QStringList logLines() const
    {
        return field<QPlainTextEdit>("Memo2")->toPlainText().split(QLatin1Char('\n'),
                                                                   Qt::SkipEmptyParts);
    }
};

#pragma once

#include "support/fakenetwork.h"
#include "ui/mainwindow.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The main window in a temporary program folder, with a fake network.
struct WindowFixture
{
    QTemporaryDir folder;
    FakeConnection connection;
    FakeLookup lookup;
    std::unique_ptr<MainWindow> window;

    QString appPath() const { return folder.path() + QLatin1Char('/'); }
    void start()
    {
        window = std::make_unique<MainWindow>(appPath(), connection, lookup);
        window->show();
    }
    bool waitForDeferredStart()
    {
        return QTest::qWaitFor([this] { return window->checkTimer().isActive(); }, 5000);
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

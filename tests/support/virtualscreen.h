#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A display of its own on Xvfb, for a program that must meet a real window system: there a
// message box waits for a click, where the offscreen platform answers it at once.
class VirtualScreen
{
public:
    ~VirtualScreen();

    // False with the reason in why when Xvfb cannot be started.
    bool start(QString &why);
    // ":N", for DISPLAY.
    const QString &name() const { return m_name; }
    // The names of the windows mapped on the screen now, each as often as it is there.
    QStringList mappedWindowNames() const;

private:
    QProcess m_server;
    QString m_name;
};

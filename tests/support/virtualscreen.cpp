#include "support/virtualscreen.h"

#include <QRegularExpression>
#include <QStandardPaths>

VirtualScreen::~VirtualScreen()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
}

bool VirtualScreen::start(QString &why)
{
    for (const char *tool : {"Xvfb", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            why = QLatin1String(tool) +
                  QStringLiteral(" is missing (bash scripts/install-deps.sh test)");
            return false;
        }
    }
    // Xvfb picks a free display and names it on standard output once it accepts clients.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24")});
    while (m_server.waitForReadyRead(15000) || m_server.canReadLine()) {
        if (m_server.canReadLine()) {
            m_name = u':' + QString::fromLatin1(m_server.readLine().trimmed());
            return true;
        }
    }
    why = QStringLiteral("Xvfb did not start: ") +
          QString::fromLocal8Bit(m_server.readAllStandardError());
    return false;
}

QStringList VirtualScreen::mappedWindowNames() const
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), m_name,
                                            QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished(10000);
    QStringList names;
    // Lines such as: 0x400007 "QuilmIP": ("quilmip" "quilmip")  302x120+361+324  +361+324
    static const QRegularExpression window(QStringLiteral("^\\s+0x[0-9a-f]+ \"([^\"]*)\":"));
    for (const QString &line : QString::fromLocal8Bit(tree.readAllStandardOutput()).split(u'\n')) {
        if (const QRegularExpressionMatch match = window.match(line); match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

#include "ui/errordisplay.h"

#include "core/apperror.h"
#include "core/oneline.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

bool hasInteractiveDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {
void writeAsOneLine(const QString &kind, const QString &message)
{
    std::fprintf(stderr, "QuilmIP: %s%s\n", kind.toLocal8Bit().constData(),
                 asOneLine(message).toLocal8Bit().constData());
    std::fflush(stderr);
}
} // namespace

void showStandardError(QWidget *parent, const QString &message)
{
    if (!hasInteractiveDisplay())
        writeAsOneLine(QCoreApplication::translate("ErrorDisplay", "Fehler: "), message);
    else
        QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
}

void showInformation(QWidget *parent, const QString &message)
{
    if (!hasInteractiveDisplay())
        writeAsOneLine(QString(), message);
    else
        QMessageBox::information(parent, QCoreApplication::applicationName(), message);
}

bool runShowingErrors(QWidget *parent, const std::function<void()> &operation)
{
    return runReportingErrors(
        operation, [parent](const QString &message) { showStandardError(parent, message); });
}

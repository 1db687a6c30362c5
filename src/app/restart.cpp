#include "app/restart.h"

#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>

qint64 restartAfterEnd(SingleInstanceGuard &guard, const QString &programFile)
{
    guard.release();
    qint64 pid = 0;
    if (!QProcess::startDetached(programFile, {}, QFileInfo(programFile).absolutePath(), &pid)) {
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(QCoreApplication::translate(
                                        "Restart", "QuilmIP: das neue Programm \"%1\" kann nicht "
                                                   "gestartet werden.")
                                        .arg(programFile)));
        return 0;
    }
    return pid;
}

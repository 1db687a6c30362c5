#include "app/restart.h"

#include "app/singleinstance.h"

#include <QFileInfo>
#include <QProcess>
#include <cstdio>

qint64 restartAfterEnd(SingleInstanceGuard &guard, const QString &programFile)
{
    guard.release();
    qint64 pid = 0;
    if (!QProcess::startDetached(programFile, {}, QFileInfo(programFile).absolutePath(), &pid)) {
        std::fprintf(stderr, "QuilmIP: das neue Programm \"%s\" kann nicht gestartet werden.\n",
                     programFile.toUtf8().constData());
        return 0;
    }
    return pid;
}

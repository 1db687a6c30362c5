#include "app/secretprocess.h"
#include "app/startlanguage.h"
#include "core/buildconfig.h"
#include "net/curltransfer.h"
#include "service/serviceprogram.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    keepSecretsOutOfCoreDumps();
    CurlGlobal curl;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuilmIP"));
    QCoreApplication::setApplicationVersion(QLatin1String(BuildConfig::productVersion));
    applyStartLanguage(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return runServiceProgram(QCoreApplication::arguments());
}

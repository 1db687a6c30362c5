#include "core/installplace.h"

#include "core/buildconfig.h"

#include <QFileInfo>

bool isPackageProgramFolder(const QString &folder)
{
    const QString place = QFileInfo(folder).canonicalFilePath();
    if (place.isEmpty())
        return false;
    for (const char *installed : {BuildConfig::installBinDir, BuildConfig::packageBinDir}) {
        if (QFileInfo(QFile::decodeName(installed)).canonicalFilePath() == place)
            return true;
    }
    return false;
}

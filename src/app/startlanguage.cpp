#include "app/startlanguage.h"

#include "core/uilanguage.h"
#include "store/settings.h"

#include <QLocale>

void applyStartLanguage(const QString &appPath)
{
    applyUiLanguage(
        chooseUiLanguage(QLocale::system().uiLanguages(), storedLanguageChoice(appPath)));
}

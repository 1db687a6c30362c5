#include "core/uilanguage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace {

UiLanguage active = UiLanguage::German;

QTranslator &translator()
{
    static QTranslator instance;
    return instance;
}

QLocale::Language localeLanguage(UiLanguage language)
{
    return language == UiLanguage::English ? QLocale::English : QLocale::German;
}

} // namespace

UiLanguage chooseUiLanguage(const QStringList &uiLanguages, LanguageChoice choice)
{
    if (choice == LanguageChoice::German)
        return UiLanguage::German;
    if (choice == LanguageChoice::English)
        return UiLanguage::English;
    const QString first = uiLanguages.value(0);
    if (first.isEmpty() || first == u"C" || first == u"POSIX")
        return UiLanguage::German;
    return QLocale(first).language() == QLocale::German ? UiLanguage::German : UiLanguage::English;
}

void applyUiLanguage(UiLanguage language)
{
    QCoreApplication::removeTranslator(&translator());
    // The source texts are German: German needs no translation.
    if (language == UiLanguage::English &&
        translator().load(QStringLiteral(":/i18n/quilmip_en.qm")))
        QCoreApplication::installTranslator(&translator());
    // The plain C locale keeps its forms, as the German window always had them there.
    const QLocale system = QLocale::system();
    if (system.language() != QLocale::C && system.language() != localeLanguage(language))
        QLocale::setDefault(QLocale(localeLanguage(language)));
    else
        QLocale::setDefault(system);
    active = language;
}

UiLanguage activeUiLanguage()
{
    return active;
}

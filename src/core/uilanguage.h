#pragma once

#include <QStringList>

// The language of what a person reads: the window, the notices, standard error. German is the
// source language; the log book, the e-mail's fixed text, IP.txt and the settings keys stay
// German whatever is chosen (they are file formats).
enum class UiLanguage
{
    German,
    English
};

// Einstellungen/Sprache, as the settings page's field offers it.
enum class LanguageChoice : qint32
{
    Automatic = 0,
    German = 1,
    English = 2
};

// The chosen language; Automatic follows the desktop's first UI language: German for German and
// for the plain C/POSIX locale (the window runs have always had), English for every other.
UiLanguage chooseUiLanguage(const QStringList &uiLanguages, LanguageChoice choice);

// Installs the translation of language for every text from now on, and makes numbers, dates
// and times in the window follow it (the system's locale where it speaks the language anyway).
// Needs the application object; a second call replaces the first.
void applyUiLanguage(UiLanguage language);

// What applyUiLanguage installed; German before any call.
UiLanguage activeUiLanguage();

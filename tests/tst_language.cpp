/*
 * Tests the interface language chosen at startup. One test crosses six system locales with the
 * three stored choices, applies the result and checks a few window texts and a system error text,
 * while every log line must stay German. The other test applies English, opens the main window,
 * the program info and the update wizard, walks every widget's shown texts and reports any that
 * are still German, judged against the source texts of the English translation file. Because
 * applyUiLanguage changes the whole process, cleanup puts German back after each test.
 */
#include "core/fileio.h"
#include "core/uilanguage.h"
#include "log/logphrases.h"
#include "store/settings.h"
#include "support/scopedenv.h"
#include "support/windowfixture.h"
#include "ui/programminfo.h"
#include "ui/updatewizard.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QXmlStreamReader>
#include <QtTest>
#include <cerrno>

namespace {

// German texts that need an English one: the translation file's sources whose translation is
// missing or differs (a source the same in both languages, "STARTTLS", is no fault).
QSet<QString> germanSources()
{
    // The path is built from the source tree by literal concatenation, so the translation file is
    // read where it is kept rather than from an installed copy.
    QFile file(QStringLiteral(QUILMIP_SOURCE_DIR "/translations/quilmip_en.ts"));
    // An unreadable file yields an empty set; englishWindowsHoldNoGerman then fails its check for
    // a known source instead of passing silently.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> sources;
    QXmlStreamReader xml(&file);
    // Held across elements, so each translation pairs with the source read just before it,
    // following the order that source and translation keep inside a message.
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"source") {
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == u"unfinished";
            const QString translation = xml.readElementText();
            // For example, "jetzt aktualisieren" translated as "check now" differs and is
            // inserted, while "STARTTLS" translated as itself, and not marked unfinished, is left
            // out.
            if (unfinished || translation.isEmpty() || translation != source)
                sources.insert(source);
        }
    }
    return sources;
}

// Everything a widget shows as its own text (not the log book the memo holds).
QStringList shownTexts(QWidget *widget)
{
    // Every widget has these three texts; the empty ones are dropped at the end so unset tips are
    // never reported.
    QStringList texts{widget->windowTitle(), widget->toolTip(), widget->statusTip()};
    if (auto *label = qobject_cast<QLabel *>(widget))
        texts << label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        texts << button->text();
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        texts << group->title();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        texts << line->placeholderText();
    if (auto *progress = qobject_cast<QProgressBar *>(widget))
        texts << progress->format();
    // Every item is collected, not only the current one, since any of them can be shown.
    if (auto *choice = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < choice->count(); ++i)
            texts << choice->itemText(i);
    }
    // A wizard's page titles and button texts belong to the wizard itself rather than to child
    // labels, so they are collected here.
    if (auto *wizard = qobject_cast<QWizard *>(widget)) {
        for (const int id : wizard->pageIds())
            texts << wizard->page(id)->title() << wizard->page(id)->subTitle();
        for (const QWizard::WizardButton which :
             {QWizard::NextButton, QWizard::CancelButton, QWizard::FinishButton,
              QWizard::CustomButton1, QWizard::CustomButton2, QWizard::CustomButton3})
            texts << wizard->buttonText(which);
    }
    for (const QAction *action : widget->actions())
        texts << action->text() << action->toolTip();
    texts.removeAll(QString());
    return texts;
}

// The texts of a window and all its children still in German: a source text of the translation
// file, or one with a German letter (a text never passed through tr()). Proper names may keep
// theirs.
QStringList germanLeftOvers(QWidget *window, const QSet<QString> &german)
{
    static const QRegularExpression germanLetters(QStringLiteral("[äöüÄÖÜß„]"));
    static const QStringList properNames{QStringLiteral("Musterstraße")};
    // findChildren searches recursively by default, so nested widgets are reached; the window is
    // put in front so its own title is checked too.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    QStringList found;
    for (QWidget *widget : widgets) {
        // The text is taken by value so proper names can be cut from the copy, while the reported
        // name keeps the whole text.
        for (QString text : shownTexts(widget)) {
            const QString name = widget->objectName() + QStringLiteral(": ") + text;
            // The exact match against the translation sources comes first, because a German text
            // without special letters, such as "jetzt aktualisieren", is caught only here.
            if (german.contains(text)) {
                found << name;
                continue;
            }
            // Only the proper name is cut out, so any other German letter in the same text is
            // still reported.
            for (const QString &proper : properNames)
                text.remove(proper);
            if (text.contains(germanLetters))
                found << name;
        }
    }
    return found;
}

// The log book's phrase a line holds after its stamp.
bool isGermanLogLine(const QString &line)
{
    static const QStringView phrases[] = {
        LogPhrase::programStart, LogPhrase::programEnd,      LogPhrase::noConnection,
        LogPhrase::ipv4Address,  LogPhrase::ipv6Address,     LogPhrase::notificationFailed,
        LogPhrase::startBranch,  LogPhrase::startNoticeDone, LogPhrase::ipv6ChangeWaits,
        LogPhrase::ftpDelivered, LogPhrase::mailDelivered,   LogPhrase::webCallDelivered};
    // A phrase counts anywhere in the line, since it is matched with contains.
    return std::any_of(std::begin(phrases), std::end(phrases),
                       [&line](QStringView phrase) { return line.contains(phrase); });
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and data row, so each starts from German whatever the
    // previous one applied.
    void cleanup() { applyUiLanguage(UiLanguage::German); }

    void languageByLocaleAndSetting_data();
    void languageByLocaleAndSetting();
    void englishWindowsHoldNoGerman();
};

void TestLanguage::languageByLocaleAndSetting_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("english");
    // automaticEnglish is what the Automatic choice must yield for that locale: English for every
    // locale here except unset, C and de_DE.
    const struct
    {
        const char *name;
        QLocale locale;
        bool automaticEnglish;
    } systems[] = {{"unset", QLocale::c(), false},
                   {"C", QLocale(QStringLiteral("C")), false},
                   {"de_DE", QLocale(QStringLiteral("de_DE")), false},
                   {"en_US", QLocale(QStringLiteral("en_US")), true},
                   {"en_GB", QLocale(QStringLiteral("en_GB")), true},
                   {"fr_FR", QLocale(QStringLiteral("fr_FR")), true}};
    // Each locale gives three rows, Automatic following the table, German always false and English
    // always true, for eighteen rows in all.
    for (const auto &system : systems) {
        QTest::addRow("%s, Automatisch", system.name)
            << system.locale << int(LanguageChoice::Automatic) << system.automaticEnglish;
        QTest::addRow("%s, Deutsch", system.name)
            << system.locale << int(LanguageChoice::German) << false;
        QTest::addRow("%s, English", system.name)
            << system.locale << int(LanguageChoice::English) << true;
    }
}

// The language a start takes from the desktop and the settings file; the window, the settings
// page and the error texts speak it, the log book stays German.
void TestLanguage::languageByLocaleAndSetting()
{
    QFETCH(QLocale, system);
    QFETCH(int, choice);
    QFETCH(bool, english);

    QTemporaryDir home;
    // The data folder points at a temporary home, so the settings file written below never touches
    // the real one.
    ScopedEnv dataHome("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("QuilmIP")));
    // Automatisch is what a file without the key means.
    if (choice != int(LanguageChoice::Automatic)) {
        QFile ini(home.filePath(QStringLiteral("QuilmIP/QuilmIP.INI")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The stored choice is the enum's integer under Sprache, with CRLF line ends.
        ini.write(QStringLiteral("[Einstellungen]\r\nSprache=%1\r\n").arg(choice).toUtf8());
    }
    const UiLanguage language =
        chooseUiLanguage(system.uiLanguages(), storedLanguageChoice(QStringLiteral("/nowhere/")));
    QCOMPARE(language, english ? UiLanguage::English : UiLanguage::German);
    // Applied before the window fixture starts, so its widgets are built in the chosen language.
    applyUiLanguage(language);

    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    const auto says = [english](const char *german, const char *inEnglish) {
        return QString::fromUtf8(english ? inEnglish : german);
    };
    QCOMPARE(p.field<QPushButton>("AdvMetroTile5")->text(),
             says("jetzt aktualisieren", "check now"));
    QCOMPARE(p.field<QGroupBox>("AdvPanel5")->title(), says("Allgemein", "General"));
    QCOMPARE(p.field<QLabel>("lblinternetverbindung")->text(),
             says("Internetverbindung vorhanden", "Internet connection available"));
    QCOMPARE(systemErrorText(ENOENT),
             says("Datei oder Verzeichnis nicht gefunden", "No such file or directory"));

    const QStringList lines = p.logLines();
    // The log must hold at least two lines, the first being the program start.
    QVERIFY(lines.size() >= 2);
    QVERIFY(lines.first().endsWith(LogPhrase::programStart));
    // Every line must carry one of the German log phrases, whichever language the window speaks.
    for (const QString &line : lines)
        QVERIFY2(isGermanLogLine(line), qPrintable(line));
}

// Every window and dialog of an English run, walked widget by widget: no text is left German.
void TestLanguage::englishWindowsHoldNoGerman()
{
    const QSet<QString> german = germanSources();
    // Guards against an empty set: if the translation file could not be read, every source check
    // below would pass unnoticed.
    QVERIFY(german.contains(QStringLiteral("jetzt aktualisieren")));
    applyUiLanguage(UiLanguage::English);

    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QStringList found;
    // The main window with its pages, the tray's menu and whatever else stands on its own.
    for (QWidget *window : QApplication::topLevelWidgets())
        found << germanLeftOvers(window, german);

    // The info dialog and the wizard are created after the walk over top-level widgets, so each is
    // checked on its own.
    Programminfo info(runningProgramFacts(p.appPath()), p.window.get());
    found << germanLeftOvers(&info, german);

    UpdateWizard wizard(UpdateSource{}, ProxySettings{}, p.appPath() + QStringLiteral("quilmip"));
    QSignalSpy checked(&wizard, &UpdateWizard::checkFinished);
    wizard.show();
    // Waits for the wizard's check to finish, so the texts it shows afterwards are included in the
    // walk.
    QVERIFY(checked.wait());
    found << germanLeftOvers(&wizard, german);

    // The same text can be reached twice, for instance as a child and as a top-level widget, so
    // repeats are removed before the report.
    found.removeDuplicates();
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"

// Screenshots of the main window for the README: quilmip-screenshots OUTPUT_DIR [en]; with en the
// English window's main, settings and history pages.
// Run on a real display (xvfb-run), so that the pictures show the fonts a desktop would use.
#include "core/uilanguage.h"
#include "log/logbook.h"
#include "session/session.h"
#include "support/fakenetwork.h"
#include "ui/historypage.h"
#include "ui/mainwindow.h"
#include "ui/windowstyle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <span>

namespace {
struct Shot
{
    const char *file;
    const char *action; // the page's action; nullptr for the logo page
    int accent;
};

// A week of a log book up to now: checks every 20 minutes, a new address at every reconnect,
// an outage, nights with the program ended, uploads and one failed e-mail; IPv6 on.
QByteArray sampleWeek(const QDateTime &now)
{
    QString text;
    const auto line = [&](const QDateTime &at, const QString &what) {
        text += LogBook::timeStamp(at) + what + QStringLiteral("\r\n");
    };
    int address = 17;
    QDateTime at = now.addDays(-7);
    for (int day = 0; day < 7; ++day) {
        const QDateTime morning(at.date().addDays(day), QTime(7, 30));
        line(morning, QStringLiteral(" Programmstart"));
        const QDateTime evening = morning.addSecs(day == 3 ? 24 * 3600 : 15 * 3600);
        for (QDateTime check = morning.addSecs(5); check < evening && check < now;
             check = check.addSecs(1200)) {
            const bool outage = day == 2 && check.time().hour() >= 13 && check.time().hour() < 15;
            if (outage) {
                line(check, QStringLiteral(" keine Internetverbindung gefunden"));
                continue;
            }
            const bool change = check.time().hour() == 4 && check.time().minute() < 20;
            const bool firstOfDay = check == morning.addSecs(5);
            if (change || firstOfDay || (day == 2 && check.time() == QTime(15, 10, 5)))
                ++address;
            line(check, QStringLiteral(" IP: 198.51.100.%1").arg(address));
            line(check, QStringLiteral(" IPv6: 2001:db8:%1::1").arg(day < 4 ? 0x4a : 0x4b, 0, 16));
            if (change || firstOfDay) {
                line(check.addSecs(2), QStringLiteral(" FTP-Upload ok"));
                line(check.addSecs(3), day == 5
                                           ? QStringLiteral(" Benachrichtigung fehlgeschlagen: 535 "
                                                            "Anmeldung abgelehnt")
                                           : QStringLiteral(" Email gesendet"));
            }
        }
        if (evening < now)
            line(evening, QStringLiteral(" Programm wurde beendet"));
    }
    return text.toUtf8();
}

// The history page over the sample week.
bool showHistory(Session &session, MainWindow &window)
{
    QFile log(session.logBook().filePath());
    if (!log.open(QIODevice::WriteOnly) || log.write(sampleWeek(QDateTime::currentDateTime())) < 0)
        return false;
    log.close();
    window.findChild<QAction *>(QStringLiteral("ActProtokoll"))->trigger();
    auto *history = window.findChild<HistoryPage *>(QStringLiteral("historyPage"));
    QSignalSpy read(history, &HistoryPage::readingFinished);
    window.findChild<QPushButton *>(QStringLiteral("logViewHistory"))->click();
    return read.wait(10000);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool english = argc == 3 && qstrcmp(argv[2], "en") == 0;
    if (argc != 2 && !english) {
        std::fprintf(stderr, "usage: quilmip-screenshots OUTPUT_DIR [en]\n");
        return 2;
    }
    if (english)
        applyUiLanguage(UiLanguage::English);
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const Shot germanShots[] = {
        {"mainwindow.png", nullptr, defaultAccentValue},
        {"logbook.png", "ActProtokoll", defaultAccentValue},
        {"settings.png", "ActEinstellungen", defaultAccentValue},
        {"settings-light.png", "ActEinstellungen", swatchColorValues[1]},
        {"settings-dark.png", "ActEinstellungen", swatchColorValues[5]},
    };
    const Shot englishShots[] = {
        {"mainwindow-en.png", nullptr, defaultAccentValue},
        {"settings-en.png", "ActEinstellungen", defaultAccentValue},
    };
    QTemporaryDir folder;
    FakeConnection connection;
    FakeLookup lookup;
    const QString path = folder.path() + QLatin1Char('/');
    Session session(path, path, connection, lookup);
    MainWindow window(session, path + QStringLiteral("quilmip"));
    window.show();
    session.start();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return session.checkTimer().isActive(); }, 5000))
        return 1;
    for (const Shot &shot :
         english ? std::span<const Shot>(englishShots) : std::span<const Shot>(germanShots)) {
        window.setcolors(shot.accent);
        if (shot.action)
            window.findChild<QAction *>(QLatin1String(shot.action))->trigger();
        QTest::qWait(200);
        if (!window.grab().save(output.filePath(QLatin1String(shot.file))))
            return 1;
    }
    if (english) {
        if (!showHistory(session, window))
            return 1;
        QTest::qWait(200);
        return window.grab().save(output.filePath(QStringLiteral("history-en.png"))) ? 0 : 1;
    }

    // The web call's group as a user fills it in: a DNS name by DynDNS2 and, as a second call, a
    // push message by Gotify, its token still to be filled in; the password hidden.
    window.setcolors(defaultAccentValue);
    window.findChild<QAction *>(QStringLiteral("ActEinstellungen"))->trigger();
    const auto fillWebCall = [&window](int choice, const QString &name) {
        window.findChild<QCheckBox *>(QStringLiteral("chkWebAktiv"))->setChecked(true);
        window.findChild<QComboBox *>(QStringLiteral("cbWebVorlage"))->setCurrentIndex(choice);
        window.findChild<QLineEdit *>(QStringLiteral("edtWebName"))->setText(name);
    };
    fillWebCall(1, QStringLiteral("Heim-DNS"));
    window.findChild<QLineEdit *>(QStringLiteral("edtWebBenutzer"))
        ->setText(QStringLiteral("anna"));
    window.findChild<QLineEdit *>(QStringLiteral("edtWebPasswort"))
        ->setText(QStringLiteral("geheim"));
    window.findChild<QPushButton *>(QStringLiteral("btnWebNeu"))->click();
    fillWebCall(6, QStringLiteral("Telefon"));
    auto *group = window.findChild<QWidget *>(QStringLiteral("grpWebAufruf"));
    window.findChild<QScrollArea *>(QStringLiteral("settingsScroll"))->ensureWidgetVisible(group);
    QTest::qWait(200);
    if (!group->grab().save(output.filePath(QStringLiteral("settings-webcall.png"))))
        return 1;

    // The keyring's choice in its group, ticked (shown only: no keyring is asked).
    window.findChild<QCheckBox *>(QStringLiteral("chkKeyring"))->setChecked(true);
    auto *general = window.findChild<QWidget *>(QStringLiteral("AdvPanel5"));
    window.findChild<QScrollArea *>(QStringLiteral("settingsScroll"))->ensureWidgetVisible(general);
    QTest::qWait(200);
    if (!general->grab().save(output.filePath(QStringLiteral("settings-keyring.png"))))
        return 1;
    window.findChild<QCheckBox *>(QStringLiteral("chkKeyring"))->setChecked(false);

    // Both families watched: the IPv6 line under the IPv4 ones after a check; no web call.
    window.findChild<QPushButton *>(QStringLiteral("btnWebEntfernen"))->click();
    window.findChild<QCheckBox *>(QStringLiteral("chkWebAktiv"))->setChecked(false);
    window.findChild<QCheckBox *>(QStringLiteral("chkIPv6"))->setChecked(true);
    lookup.resultIpv6 = QStringLiteral("2001:db8:4f1a:7c00::2e");
    session.checkNow();
    window.findChild<QStackedWidget *>(QStringLiteral("AdvPageControl1"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("advLogo")));
    QTest::qWait(200);
    if (!window.grab().save(output.filePath(QStringLiteral("mainwindow-ipv6.png"))))
        return 1;

    // The history view over a week, in a light and a dark accent.
    if (!showHistory(session, window))
        return 1;
    for (const Shot &shot : {Shot{"history-light.png", nullptr, swatchColorValues[1]},
                             Shot{"history-dark.png", nullptr, swatchColorValues[5]}}) {
        window.setcolors(shot.accent);
        QTest::qWait(200);
        if (!window.grab().save(output.filePath(QLatin1String(shot.file))))
            return 1;
    }
    return 0;
}

// Screenshots of the main window for the README: quilmip-screenshots OUTPUT_DIR.
// Run on a real display (xvfb-run), so that the pictures show the fonts a desktop would use.
#include "session/session.h"
#include "support/fakenetwork.h"
#include "ui/mainwindow.h"
#include "ui/windowstyle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {
struct Shot
{
    const char *file;
    const char *action; // the page's action; nullptr for the logo page
    int accent;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quilmip-screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const Shot shots[] = {
        {"mainwindow.png", nullptr, defaultAccentValue},
        {"logbook.png", "ActProtokoll", defaultAccentValue},
        {"settings.png", "ActEinstellungen", defaultAccentValue},
        {"settings-light.png", "ActEinstellungen", swatchColorValues[1]},
        {"settings-dark.png", "ActEinstellungen", swatchColorValues[5]},
    };
    QTemporaryDir folder;
    FakeConnection connection;
    FakeLookup lookup;
    const QString path = folder.path() + QLatin1Char('/');
    Session session(path, path, connection, lookup);
    MainWindow window(session, path + QStringLiteral("quilmip"));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) ||
        !QTest::qWaitFor([&] { return session.checkTimer().isActive(); }, 5000))
        return 1;
    for (const Shot &shot : shots) {
        window.setcolors(shot.accent);
        if (shot.action)
            window.findChild<QAction *>(QLatin1String(shot.action))->trigger();
        QTest::qWait(200);
        if (!window.grab().save(output.filePath(QLatin1String(shot.file))))
            return 1;
    }

    // The web call's group as a user begins to fill it in: a template chosen, the password hidden.
    window.setcolors(defaultAccentValue);
    window.findChild<QAction *>(QStringLiteral("ActEinstellungen"))->trigger();
    window.findChild<QCheckBox *>(QStringLiteral("chkWebAktiv"))->setChecked(true);
    window.findChild<QComboBox *>(QStringLiteral("cbWebVorlage"))->setCurrentIndex(1);
    window.findChild<QLineEdit *>(QStringLiteral("edtWebBenutzer"))
        ->setText(QStringLiteral("anna"));
    window.findChild<QLineEdit *>(QStringLiteral("edtWebPasswort"))
        ->setText(QStringLiteral("geheim"));
    auto *group = window.findChild<QWidget *>(QStringLiteral("grpWebAufruf"));
    window.findChild<QScrollArea *>(QStringLiteral("settingsScroll"))->ensureWidgetVisible(group);
    QTest::qWait(200);
    if (!group->grab().save(output.filePath(QStringLiteral("settings-webcall.png"))))
        return 1;

    // Both families watched: the IPv6 line under the IPv4 ones after a check.
    window.findChild<QCheckBox *>(QStringLiteral("chkWebAktiv"))->setChecked(false);
    window.findChild<QCheckBox *>(QStringLiteral("chkIPv6"))->setChecked(true);
    lookup.resultIpv6 = QStringLiteral("2001:db8:4f1a:7c00::2e");
    session.checkNow();
    window.findChild<QStackedWidget *>(QStringLiteral("AdvPageControl1"))
        ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("advLogo")));
    QTest::qWait(200);
    return window.grab().save(output.filePath(QStringLiteral("mainwindow-ipv6.png"))) ? 0 : 1;
}

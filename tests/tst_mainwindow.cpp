#include "support/windowfixture.h"
#include "ui/minutesspinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void controlsHaveCaptionsAndHints_data();
    void controlsHaveCaptionsAndHints();
    void actionsHaveCaptionsAndHints();
    void fieldProperties();
    void swatchReleaseSetsAccentColour_data();
    void swatchReleaseSetsAccentColour();
    void minutesField_data();
    void minutesField();
    void saveSettingsRestartsPeriodOnlyWhenChanged();
    void hideAndShowDoNotRestart();
    void addressTooltipNamesService_data();
    void addressTooltipNamesService();
    void ipv6LineFollowsTheBox();
};

void TestMainWindow::controlsHaveCaptionsAndHints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");

    const struct
    {
        const char *name, *caption, *hint;
    } rows[] = {
        {"AdvMetroTile5", "jetzt aktualisieren", "IP-Adresse erneut prüfen"},
        {"AdvMetroTile6", "jetzt benachrichtigen",
         "Benachrichtigung gemäß Einstellungen vornehmen"},
        {"AdvMetroTile7", "Einstellungen", "Voreinstellungen für die Programmnutzung"},
        {"AdvMetroTile8", "Protokoll/Logbuch ansehen", "Liste der Aktivitäten von QuilmIP"},
        {"AdvMetroTile4", "Hilfe", "Programmbeschreibung online anzeigen"},
        {"AdvMetroTile9", "FAQ (Forum)", "zur online Quilm Kundenplattform / FAQ"},
        {"AdvMetroTile10", "Kundenlogin", nullptr},
        {"AdvMetroTile11", "Info", "Infos zu Programmversion & Hersteller"},
        {"AdvMetroTile3", "Programm minimieren", "Programm ausblenden (auf Task)"},
        {"AdvMetroTile1", "Programm beenden", "Programm schließen"},
        {"btnlogbuchleeren", "Logbuch leeren und Logbuchdatei löschen",
         "Feld mit Logdaten löschen"},
        {"AdvMetroTile12", "Einstellungen speichern", "vorgenommene Änderungen sichern"},
        {"Label1", "aktuelle IP-Adresse:", nullptr},
        {"Label2", "seit:", nullptr},
        {"Label3", "vorherige bekannte IP:", nullptr},
        {"Label21", "Programmversion vom:", nullptr},
        {"Label4", "Minuten-Intervall zur IP-Prüfung", nullptr},
        {"Label5", "Proxy Server", nullptr},
        {"grpIpErmittlung", "IP-Ermittlung", nullptr},
        {"lblLookupServices",
         "Weitere Dienste zur IP-Ermittlung (je Zeile eine Adresse, leer = keine)", nullptr},
        {"Label6", "Benutzer", nullptr},
        {"Label7", "Passwort", nullptr},
        {"Label8", "Absender Name:", nullptr},
        {"Label9", "Absender Emailadresse:", nullptr},
        {"Label10", "SMTP Server:", nullptr},
        {"Label11", "SMTP Benutzername:", nullptr},
        {"Label12", "SMTP Passwort:", nullptr},
        {"Label13",
         "Email-Empfänger-Liste (mehrere Email-Einträge nur durch Semikolon + Leerstelle trennen "
         "z.B.: anna@beispiel.example; bernd@beispiel.example)",
         nullptr},
        {"Label14", "FTP Host:", nullptr},
        {"Label15", "FTP Benutzer:", nullptr},
        {"Label16", "FTP Passwort:", nullptr},
        {"Label17", "FTP Quelle:", nullptr},
        {"Label18", "FTP Ziel:", nullptr},
        {"edtftphost", nullptr,
         "Hier tragen Sie die URL Ihres FTP/WEB-Servers ein (z.B. ftp.meine-homepage.example)"},
        {"edtemailName", nullptr, "Wird aus Vor- und Nachname Ihrer Benutzerdaten übernommen"},
        {"edtProxyserver", nullptr, nullptr},
        {"edtProxyUser", nullptr, nullptr},
        {"edtProxyPassword", nullptr, nullptr},
        {"lblIPAdresse", nullptr, nullptr},
        {"lblseit", nullptr, nullptr},
        {"lblvorherigeIP", nullptr, nullptr},
        {"lblprogrammversion", nullptr, nullptr},
        {"lblinternetverbindung", nullptr, nullptr},
        {"VrClock1", nullptr, nullptr},
        {"Memo2", nullptr, nullptr},
        {"Image1", nullptr, nullptr},
        {"AdvPanel8", nullptr, nullptr},
        {"AdvPanel9", nullptr, nullptr},
        {"Shape1", nullptr, nullptr},
        {"Shape6", nullptr, nullptr},
        {"DateLabel1", "13.8.2013", nullptr},
        {"AdvPanel5", "Allgemein", nullptr},
        {"AdvPanel4", "Internetverbindung via Proxy", nullptr},
        {"AdvPanel6", "Emailbenachrichtigung bei Änderung der IP-Adresse", nullptr},
        {"AdvPanel7", "FTP Einstellung für Dateiveröffentlichung (bei Änderung der IP-Adresse)",
         nullptr},
        {"CheckBox1", "beim Programmstart minimieren", ""},
        {"CheckBox2", "beim Programmstart aktivierte Benachrichtigungen immer ausführen",
         "unabhängig davon ob sich die IP geändert hat oder nicht erfolgt eine Benachrichtigung "
         "gemäß Ihren Voreinstellungen beim Programmstart"},
        {"chkAutostart", "mit der Anmeldung starten", nullptr},
        {"chkHinweis", "Hinweis bei neuer IP-Adresse", nullptr},
        {"AdvSpinEdit1", nullptr,
         "Anzahl der Minuten zwischen den IP-Überprüfungen/Versand der voreingestellten "
         "Benachrichtigungen"},
        {"CheckBox3", "aktivieren",
         "Hier aktivieren Sie die Benachrichtigung per Email bei einem Wechsel Ihrer "
         "Internet-IP-Adresse"},
        {"edtEmailAdresse", nullptr,
         "Tragen Sie hier die Email-Adresse ein, über die der Postversand erfolgen soll"},
        {"edtEmailServer", nullptr, "Tragen Sie hier Ihren Postausgangsserver ein (SMTP-SERVER)"},
        {"edtEmailUser", nullptr,
         "Tragen Sie hier Ihren Benutzernamen ein, wenn Authentifizierung erforderlich "
         "(SMTP-SERVER-abhängig)"},
        {"edtEmailPassword", nullptr,
         "Tragen Sie hier Ihren Benutzerpasswort ein, wenn Authentifizierung erforderlich "
         "(SMTP-SERVER-abhängig)"},
        {"CheckBox5", "SMTP Authentifizierung",
         "Ist bei Ihrem Postausgangsserver (SMTP-SERVER) eine Legitimation/Authentifizierung "
         "erforderlich"},
        {"edtemailrec", nullptr,
         "Hier können Sie eine oder mehrere Empfänger-Email-Adressen eintragen, mehrere Adressen "
         "trennen Sie bitte durch ein Semikolon, nicht durch einen Zeilenumbruch"},
        {"CheckBox4", "aktivieren",
         "Hier aktivieren Sie das Hochladen der Textdatei IP.txt auf Ihren Webspace"},
        {"edtftpuser", nullptr,
         "Hier tragen Sie Ihren Benutzernamen für den FTP-Zugriff ein (erhalten Sie von Ihrem "
         "WEB-Hoster)"},
        {"edtftppassword", nullptr,
         "Hier tragen Sie das Passwort für den FTP-Zugang ein (erhalten Sie vom WEB-Hoster)"},
        {"edtftpsource", nullptr,
         "Hier brauchen/können Sie nichts ändern, diese Datei wird auf Ihren Webspace hochgeladen"},
        {"edtftptarget", nullptr,
         "Hier geben Sie das Zielverzeichnis auf Ihrem WEB-Space an (z.B. "
         "/quilm/meineIPADRESSE/QuilmIP.txt)"},
        {"lblEmailPort", "SMTP Port:", nullptr},
        {"edtEmailPort", nullptr,
         "Tragen Sie hier den Port Ihres Postausgangsservers ein (üblich: 25 ohne "
         "Verschlüsselung, 587 mit STARTTLS, 465 mit SSL/TLS)"},
        {"lblEmailSecurity", "Verbindungssicherheit:", nullptr},
        {"cbEmailSecurity", nullptr,
         "Wählen Sie hier, wie die Verbindung zum Postausgangsserver (SMTP-SERVER) verschlüsselt "
         "wird (Angabe Ihres Email-Anbieters)"},
        {"lblftpport", "FTP Port:", nullptr},
        {"edtftpport", nullptr, "Hier tragen Sie den Port Ihres FTP-Servers ein (üblich: 21)"},
        {"grpWebAufruf", "Web-Aufruf bei Änderung der IP-Adresse", nullptr},
        {"chkWebAktiv", "aktivieren", nullptr},
        {"lblWebVorlage", "Vorlage", nullptr},
        {"lblWebAdresse", "Adresse", nullptr},
        {"lblWebInhalt", "Inhalt (leer = GET, sonst POST)", nullptr},
        {"lblWebInhaltstyp", "Inhaltstyp", nullptr},
        {"lblWebBenutzer", "Benutzer", nullptr},
        {"lblWebPasswort", "Passwort", nullptr},
        {"lblftpsecurity", "Verbindungssicherheit:", nullptr},
        {"cbftpsecurity", nullptr,
         "Hier wählen Sie, ob die Verbindung zum FTP-Server verschlüsselt wird (FTP über TLS, "
         "erhalten Sie vom WEB-Hoster)"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.name)
                                << (row.caption ? QString::fromUtf8(row.caption) : QString())
                                << (row.hint ? QString::fromUtf8(row.hint) : QString());
}

void TestMainWindow::controlsHaveCaptionsAndHints()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    WindowFixture p;
    p.start();
    QWidget *widget = p.window->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    if (!caption.isNull()) {
        QString shown = widget->property("text").toString();
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            shown = group->title();
        QCOMPARE(shown, caption);
    }
    if (!hint.isNull())
        QCOMPARE(widget->toolTip(), hint);
}

void TestMainWindow::actionsHaveCaptionsAndHints()
{
    WindowFixture p;
    p.start();
    const QStringList expected = {"ActAktualisieren|jetzt aktualisieren",
                                  "ActBenachrichtigen|jetzt benachrichtigen",
                                  "ActEinstellungen|Einstellungen",
                                  "ActProtokoll|Protokoll ansehen",
                                  "actHilfe|Hilfe",
                                  "actFAQ|Quilm Forum (FAQ)",
                                  "actKundenlogin|Kundenportal",
                                  "ActProgramminfo|Programminfo",
                                  "actAusblenden|Ausblenden",
                                  "actBeenden|Beenden"};
    for (const QString &entry : expected) {
        auto *action = p.window->findChild<QAction *>(entry.section(QLatin1Char('|'), 0, 0));
        QVERIFY2(action, qPrintable(entry));
        QCOMPARE(action->text(), entry.section(QLatin1Char('|'), 1));
        QVERIFY(!action->toolTip().isEmpty());
    }
}

void TestMainWindow::fieldProperties()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.field<QLineEdit>("edtemailName")->isReadOnly());
    QVERIFY(p.field<QLineEdit>("edtftpsource")->isReadOnly());
    for (const char *name : {"edtProxyPassword", "edtEmailPassword", "edtftppassword"})
        QCOMPARE(p.field<QLineEdit>(name)->echoMode(), QLineEdit::Password);
    for (const char *name : {"edtProxyserver", "edtProxyUser", "edtProxyPassword"})
        QVERIFY2(!(p.field<QLineEdit>(name)->focusPolicy() & Qt::TabFocus), name);
    QVERIFY(p.field<QPlainTextEdit>("edtemailrec"));
    const auto entries = [&](const char *name) {
        QStringList texts;
        for (int i = 0; i < p.field<QComboBox>(name)->count(); ++i)
            texts.append(p.field<QComboBox>(name)->itemText(i));
        return texts;
    };
    QCOMPARE(entries("cbEmailSecurity"), (QStringList{"keine", "STARTTLS", "SSL/TLS"}));
    QCOMPARE(entries("cbftpsecurity"), (QStringList{"keine", "FTPS (explizit)"}));
    for (const auto &[name, usual] : {std::pair{"edtEmailPort", 25}, std::pair{"edtftpport", 21}}) {
        const auto *port = p.field<QSpinBox>(name);
        QCOMPARE(port->value(), usual);
        QCOMPARE(port->minimum(), 1);
        QCOMPARE(port->maximum(), 65535);
    }
    QCOMPARE(p.window->minimumSize(), QSize(800, 600));
    QCOMPARE(p.window->size(), QSize(1100, 700));
    // The design texts never show.
    for (const char *name : {"lblseit", "lblvorherigeIP", "lblIPAdresse", "lblinternetverbindung"})
        QVERIFY2(p.field<QLabel>(name)->text().isEmpty(), name);
    QCOMPARE(p.field<QStackedWidget>("AdvPageControl1")->currentWidget()->objectName(),
             QStringLiteral("advLogo"));
}

void TestMainWindow::swatchReleaseSetsAccentColour_data()
{
    QTest::addColumn<QString>("swatch");
    QTest::addColumn<int>("value");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("Shape3 left") << "Shape3" << 7974663 << Qt::LeftButton;
    QTest::newRow("Shape4 right") << "Shape4" << 95721 << Qt::RightButton;
    QTest::newRow("Shape6 middle") << "Shape6" << 25088 << Qt::MiddleButton;
}

void TestMainWindow::swatchReleaseSetsAccentColour()
{
    QFETCH(QString, swatch);
    QFETCH(int, value);
    QFETCH(Qt::MouseButton, button);
    WindowFixture p;
    p.start();
    QCOMPARE(p.window->accentColorValue(), 0x800000);

    QTest::mouseRelease(p.window->findChild<QWidget *>(swatch), button);
    QCOMPARE(p.window->accentColorValue(), value);
    const QColor expected(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
    for (int i = 1; i <= 9; ++i) {
        const QString panel = QStringLiteral("AdvPanel%1").arg(i);
        QCOMPARE(p.window->findChild<QWidget *>(panel)->palette().color(QPalette::Window),
                 expected);
    }
    QCOMPARE(p.field<QLabel>("VrClock1")->palette().color(QPalette::Window), expected);
}

void TestMainWindow::minutesField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("whileTyping");
    QTest::addColumn<QString>("afterLeaving");

    QTest::newRow("in range") << "17" << 17 << "17";
    QTest::newRow("above range") << "75" << 59 << "59";
    QTest::newRow("zero") << "0" << 1 << "1";
    QTest::newRow("negative") << "-5" << 1 << "1";
    QTest::newRow("empty") << "" << 1 << "1";
    QTest::newRow("lone minus") << "-" << 1 << "1";
    QTest::newRow("letters refused") << "1a2" << 12 << "12";
    QTest::newRow("plus sign") << "+7" << 7 << "7";
}

void TestMainWindow::minutesField()
{
    QFETCH(QString, typed);
    QFETCH(int, whileTyping);
    QFETCH(QString, afterLeaving);
    WindowFixture p;
    p.start();
    QApplication::setActiveWindow(p.window.get());
    QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
    auto *spin = p.field<MinutesSpinEdit>("AdvSpinEdit1");
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    QTest::keyClicks(spin, typed);
    QCOMPARE(spin->minutes(), whileTyping);

    p.field<QLineEdit>("edtEmailAdresse")->setFocus();
    QCOMPARE(spin->text(), afterLeaving);
    QCOMPARE(spin->value(), afterLeaving.toInt());

    spin->setValue(80); // set by code: at once to the bound
    QCOMPARE(spin->value(), 59);
}

void TestMainWindow::saveSettingsRestartsPeriodOnlyWhenChanged()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QTimer &timer = p.session->checkTimer();
    QCOMPARE(timer.interval(), 180000);
    QTest::qWait(300);

    const int before = timer.remainingTime();
    p.field<QPushButton>("AdvMetroTile12")->click();
    QVERIFY(timer.remainingTime() <= before);
    QCOMPARE(timer.interval(), 180000);

    p.field<MinutesSpinEdit>("AdvSpinEdit1")->setValue(4);
    p.field<QPushButton>("AdvMetroTile12")->click();
    QCOMPARE(timer.interval(), 240000);
    QVERIFY(timer.remainingTime() > before + 50000);
}

void TestMainWindow::hideAndShowDoNotRestart()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    const QStringList lines = p.logLines();
    const QString title = p.window->windowTitle();
    for (int i = 0; i < 3; ++i) {
        p.window->hideMainForm();
        p.window->showMainForm();
    }
    QTest::qWait(1300); // a second deferred start would have run by now
    QCOMPARE(p.lookup.calls, 1);
    QCOMPARE(p.logLines(), lines);
    QCOMPARE(p.window->windowTitle(), title);
    QVERIFY(p.window->isVisible());
}

void TestMainWindow::addressTooltipNamesService_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("answered") << "203.0.113.7"
                              << "https://dienst.example/ip"
                              << ""
                              << "IP-Adresse ermittelt über https://dienst.example/ip";
    QTest::newRow("answered, password not shown")
        << "203.0.113.7"
        << "https://max:geheim@dienst.example/ip"
        << ""
        << "IP-Adresse ermittelt über https://dienst.example/ip";
    QTest::newRow("none answered") << ""
                                   << ""
                                   << ""
                                   << "Kein Dienst hat eine IP-Adresse geliefert";
    QTest::newRow("none answered, with the reason")
        << ""
        << ""
        << "https://dienst.example/ip: Der Server antwortet mit HTTP-Status 503."
        << "Kein Dienst hat eine IP-Adresse geliefert\nZuletzt: https://dienst.example/ip: Der "
           "Server antwortet mit HTTP-Status 503.";
}

void TestMainWindow::addressTooltipNamesService()
{
    QFETCH(QString, found);
    QFETCH(QString, service);
    QFETCH(QString, failure);
    QFETCH(QString, tooltip);
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    p.lookup.result = found;
    p.lookup.service = service;
    p.lookup.failure = failure;
    // The field as it stands at the check, one address a line.
    p.field<QPlainTextEdit>("edtLookupServices")
        ->setPlainText(QStringLiteral("https://a.example\n\n  http://b.example/ip\n"));
    p.field<QPushButton>("AdvMetroTile5")->click();

    QCOMPARE(p.field<QLabel>("lblIPAdresse")->toolTip(), tooltip);
    QCOMPARE(p.lookup.lastServices, (QStringList{"https://a.example", "http://b.example/ip"}));
}

// The IPv6 line shows only while the box is on; the services come from the page's field.
void TestMainWindow::ipv6LineFollowsTheBox()
{
    WindowFixture p;
    p.start();
    QVERIFY(p.waitForDeferredStart());
    QLabel *caption = p.field<QLabel>("lblIPv6Caption");
    QLabel *value = p.field<QLabel>("lblIPv6Adresse");
    QVERIFY(!caption->isVisibleTo(p.window.get()) && !value->isVisibleTo(p.window.get()));

    p.field<QCheckBox>("chkIPv6")->click();
    p.field<QPlainTextEdit>("edtLookupServicesV6")
        ->setPlainText(QStringLiteral("http://[::1]:1/a\n http://[::1]:1/b"));
    QVERIFY(caption->isVisibleTo(p.window.get()) && value->isVisibleTo(p.window.get()));
    QCOMPARE(caption->text(), QStringLiteral("aktuelle IPv6-Adresse:"));
    p.field<QPushButton>("AdvMetroTile5")->click();
    QCOMPARE(value->text(), QStringLiteral("2001:db8::7"));
    QCOMPARE(p.lookup.lastIpv6Services, (QStringList{"http://[::1]:1/a", "http://[::1]:1/b"}));

    p.field<QCheckBox>("chkIPv6")->click();
    QVERIFY(!caption->isVisibleTo(p.window.get()) && !value->isVisibleTo(p.window.get()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

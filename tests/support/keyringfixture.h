#pragma once

#include "core/apperror.h"
#include "session/session.h"
#include "store/keyring.h"
#include "store/settings.h"
#include "support/fakenetwork.h"
#include "support/testfiles.h"
#include "support/webcallserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A session with the real channels over a settings file that keeps a password of each kind, and
// a DynDNS2 provider on 127.0.0.1 that records the credentials of each call.
struct KeyringFixture
{
    QTemporaryDir folder;
    FakeConnection connection;
    FakeLookup lookup;
    WebCallServer provider;
    std::unique_ptr<Session> session;
    QStringList errors;

    static QString webPassword() { return QStringLiteral("Web geheim-ä"); }
    static QString secondWebPassword() { return QStringLiteral("Zweiter Aufruf geheim"); }
    // The five passwords of the file, in the order of keyringPasswords(): the second web call's
    // last.
    static QStringList passwords()
    {
        return {QStringLiteral("Mail geheim"), QStringLiteral("Ftp geheim"),
                QStringLiteral("Proxy geheim"), webPassword(), secondWebPassword()};
    }
    // Settings holding a second web call, whose keyring entries are those of the fixture.
    static Settings withSecondCall()
    {
        Settings settings;
        settings.furtherWebCalls = {WebCallSettings()};
        return settings;
    }

    QString path() const { return folder.path() + QLatin1Char('/'); }
    QString settingsFile() const { return settingsIniPath(path()); }

    // Two web calls active, every password set, written as the program writes the file.
    bool writeSettings()
    {
        if (!provider.start())
            return false;
        provider.answer(QStringLiteral("nic/update"), 200, "good 203.0.113.7");
        Settings settings = withSecondCall();
        settings.webActive = true;
        settings.webTemplate = 1;
        settings.webUrl = provider.url(QStringLiteral("nic/update?myip={IP}"));
        settings.webUser = QStringLiteral("anna");
        WebCallSettings &second = settings.furtherWebCalls.first();
        second.active = true;
        second.name = QStringLiteral("Zweiter");
        second.url = provider.url(QStringLiteral("nic/update?hostname=zwei&myip={IP}"));
        second.user = QStringLiteral("bert");
        settings.proxyUser = QStringLiteral("proxy-anna");
        const std::vector<KeyringPassword> fields = keyringPasswords(settings);
        for (qsizetype i = 0; i < passwords().size(); ++i)
            fields[size_t(i)].of(settings) = passwords()[i];
        IniFile ini(settingsFile());
        RunState runState;
        runState.oldIP = QStringLiteral("198.51.100.1");
        saveSettings(ini, {settings, runState});
        return true;
    }
    void start()
    {
        session = std::make_unique<Session>(path(), path(), connection, lookup, ChannelFactory());
        QObject::connect(session.get(), &Session::errorOccurred, session.get(),
                         [this](const QString &message) { errors << message; });
        session->start();
    }
    Settings fileSettings() const { return loadSettings(IniFile(settingsFile())).settings; }
    // What the log book holds, saved or not.
    QString logText() const
    {
        return QString::fromUtf8(readBytes(path() + QStringLiteral("QuilmIP.txt"))) +
               session->logBook().unsavedLines();
    }
    static QStringList passwordsOf(const Settings &settings)
    {
        QStringList passwords;
        for (const KeyringPassword &password : keyringPasswords(settings))
            passwords << password.of(settings);
        return passwords;
    }
    // Ticks the box where the keyring cannot take the passwords: what differs from a refusal
    // that names the keyring and keeps the file and every password as they were; empty when
    // nothing does.
    QString refusedMove(const QByteArray &fileBefore)
    {
        session->chooseKeyring(true);
        if (errors.size() != 1 ||
            !errors.constFirst().startsWith(QStringLiteral("Schlüsselbund nicht erreichbar: ")))
            return QStringLiteral("errors: ") + errors.join(u'|');
        if (readBytes(settingsFile()) != fileBefore)
            return QStringLiteral("the settings file changed");
        if (session->settings().keyring)
            return QStringLiteral("the choice is on");
        if (passwordsOf(session->settings()) != passwords())
            return QStringLiteral("the passwords changed: ") +
                   passwordsOf(session->settings()).join(u'|');
        return {};
    }
    // "Jetzt benachrichtigen": the run's failure, or empty.
    QString notifyNow()
    {
        try {
            session->notifyNow();
        } catch (const AppError &error) {
            return error.message();
        }
        return {};
    }
};

/*
 * Moves the program's passwords between the settings file and the system keychain through
 * QtKeychain, all under one service name. keyringPasswords builds a table describing each
 * password: its settings-file key, an accessor for its Settings field, whether it is in use, which
 * user needs it and, for web calls, the field holding the keychain entry it was stored under. The
 * move functions write the keychain before the file when moving in, and the file before deleting
 * entries when moving out, so a failure never leaves a password stored nowhere. Web calls are
 * keyed by their place in the list, so pinWebCallEntries records those keys and
 * rekeyWebCallEntries recovers passwords after calls were reordered or removed.
 */
#include "store/keyring.h"

#include "core/apperror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <qt6keychain/keychain.h>

namespace {

const QString service = QStringLiteral("QuilmIP");

QString unreachable(const QString &answer)
{
    return QCoreApplication::translate("Keyring", "Schlüsselbund nicht erreichbar: %1").arg(answer);
}

// Starts the job and waits for its answer without blocking the window. The application quitting
// meanwhile ends the wait: the step counts as failed.
bool finish(QKeychain::Job &job, QString *error, bool missingIsFine = false)
{
    // The jobs live on the caller's stack, so they must not delete themselves.
    job.setAutoDelete(false);
    // Never a plain-text store of QtKeychain's own beside the settings file.
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    // If the job finishes inside start(), the loop is never entered, so an early answer is not
    // missed.
    if (!finished)
        loop.exec();
    if (!finished) {
        *error = unreachable(QCoreApplication::translate("Keyring", "abgebrochen"));
        return false;
    }
    if (job.error() == QKeychain::NoError ||
        (missingIsFine && job.error() == QKeychain::EntryNotFound))
        return true;
    *error = unreachable(job.errorString());
    return false;
}

} // namespace

// Place 0 is the main web call with key "WEB/Password". Further calls start at place 1 and use
// webCallSection.
QString webCallPasswordKey(qsizetype position)
{
    return (position == 0 ? QStringLiteral("WEB") : webCallSection(position)) +
           QStringLiteral("/Password");
}

std::vector<KeyringPassword> keyringPasswords(const Settings &settings)
{
    // Turns a pointer to a Settings member into an accessor that can be applied to any Settings
    // object, including a copy.
    const auto fieldOf = [](QString Settings::*member) {
        return [member](Settings &s) {
            return &(s.*member);
        };
    };
    std::vector<KeyringPassword> passwords = {
        {QStringLiteral("EMAIL/Password"), fieldOf(&Settings::emailPassword),
         [](const Settings &s) { return s.emailActive; }, PasswordUser::Run},
        {QStringLiteral("FTP/Password"), fieldOf(&Settings::ftpPassword),
         [](const Settings &s) { return s.ftpActive; }, PasswordUser::Run},
        {QStringLiteral("PS/PPP"), fieldOf(&Settings::proxyPassword),
         [](const Settings &s) { return !s.proxyUser.isEmpty(); }, PasswordUser::Check},
        {webCallPasswordKey(0), fieldOf(&Settings::webPassword),
         [](const Settings &s) { return s.webActive; }, PasswordUser::Run,
         fieldOf(&Settings::webKeyringEntry)},
    };
    for (qsizetype at = 0; at < settings.furtherWebCalls.size(); ++at)
        passwords.push_back(
            {webCallPasswordKey(at + 1),
             [at](Settings &s) {
                 // The table is built from one Settings object but may be applied to another with
                 // fewer calls. There the accessors return nullptr instead of indexing past the
                 // list.
                 return at < s.furtherWebCalls.size() ? &s.furtherWebCalls[at].password : nullptr;
             },
             [at](const Settings &s) {
                 return at < s.furtherWebCalls.size() && s.furtherWebCalls[at].active;
             },
             PasswordUser::Run,
             [at](Settings &s) {
                 return at < s.furtherWebCalls.size() ? &s.furtherWebCalls[at].keyringEntry
                                                      : nullptr;
             }});
    return passwords;
}

bool Keyring::write(const QString &key, const QString &secret, QString *error)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(secret);
    return finish(job, error);
}

bool Keyring::read(const QString &key, QString &secret, QString *error)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    if (!finish(job, error, true))
        return false;
    // A missing entry is a success with an empty secret, so a password never stored reads as
    // empty.
    secret = job.error() == QKeychain::NoError ? job.textData() : QString();
    return true;
}

bool Keyring::remove(const QString &key, QString *error)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    return finish(job, error, true);
}

bool Keyring::reachable(QString *error)
{
    QString ignored;
    // A missing probe entry counts as success, so only a keychain that does not answer makes this
    // false.
    return read(QStringLiteral("Einstellungen/Keyring"), ignored, error);
}

bool movePasswordsIntoKeyring(IniFile &ini, Settings &settings, Keyring &keyring, QString *error)
{
    QStringList written;
    QList<std::pair<QString, QString>> emptied;
    const auto takeBack = [&] {
        QString ignored;
        for (const QString &key : written)
            keyring.remove(key, &ignored);
    };
    const std::vector<KeyringPassword> passwords = keyringPasswords(settings);
    for (const KeyringPassword &password : passwords) {
        const QString &key = password.key;
        // Every key is emptied in the file, including ones with no password, so no plain-text
        // password remains in it.
        emptied.append({key, QString()});
        if (password.of(settings).isEmpty())
            continue;
        if (!keyring.write(key, password.of(settings), error)) {
            // Removes only the entries written in this call, and ignores removal errors because
            // the first error is the one reported.
            takeBack();
            return false;
        }
        written << key;
    }
    emptied.append({QStringLiteral("Einstellungen/Keyring"), QStringLiteral("1")});
    try {
        setSettingTexts(ini, emptied);
    } catch (const AppError &failure) {
        takeBack();
        *error = failure.message();
        return false;
    }
    // Memory is cleared only after the file write succeeds. Before that, a failure leaves settings
    // unchanged.
    for (const KeyringPassword &password : passwords)
        password.of(settings).clear();
    settings.keyring = true;
    pinWebCallEntries(settings);
    return true;
}

bool movePasswordsOutOfKeyring(IniFile &ini, Settings &settings, Keyring &keyring, QString *error)
{
    // Works on a copy, so a failed keychain read or file write leaves settings untouched.
    Settings restored = settings;
    QList<std::pair<QString, QString>> texts;
    const std::vector<KeyringPassword> passwords = keyringPasswords(settings);
    for (const KeyringPassword &password : passwords) {
        const QString &key = password.key;
        QString &secret = password.of(restored);
        const QString entry = password.entryIn(restored);
        // Only an empty password with a recorded entry is fetched. A password already in memory is
        // written as it is.
        if (secret.isEmpty() && !entry.isEmpty() && !keyring.read(entry, secret, error))
            return false;
        texts.append({key, secret});
    }
    texts.append({QStringLiteral("Einstellungen/Keyring"), QStringLiteral("0")});
    try {
        setSettingTexts(ini, texts);
    } catch (const AppError &failure) {
        *error = failure.message();
        return false;
    }
    restored.keyring = false;
    settings = restored;
    // The file holds every password now: an entry left behind loses nothing.
    QStringList leftOver;
    for (const KeyringPassword &password : passwords) {
        // The place key and the recorded entry differ after web calls moved, so both are deleted.
        // An empty or already deleted entry is skipped or counts as removed.
        for (const QString &entry : {password.key, password.entryIn(settings)}) {
            QString problem;
            if (!entry.isEmpty() && !keyring.remove(entry, &problem))
                leftOver << problem;
        }
    }
    pinWebCallEntries(settings);
    if (!leftOver.isEmpty())
        *error = leftOver.first();
    return true;
}

bool readPasswordsInUse(Settings &settings, PasswordUser user, Keyring &keyring, QString *error)
{
    if (!settings.keyring)
        return true;
    for (const KeyringPassword &password : keyringPasswords(settings)) {
        QString &secret = password.of(settings);
        const QString entry = password.entryIn(settings);
        // Fetches only passwords for this user that are in use, not yet in memory and stored under
        // a recorded entry. The secret is filled in place in settings.
        if (password.user == user && password.inUse(settings) && secret.isEmpty() &&
            !entry.isEmpty() && !keyring.read(entry, secret, error))
            return false;
    }
    return true;
}

void pinWebCallEntries(Settings &settings)
{
    for (const KeyringPassword &password : keyringPasswords(settings)) {
        if (password.entryField)
            *password.entryField(settings) = settings.keyring ? password.key : QString();
    }
}

bool webCallsMovedSincePin(const Settings &settings, qsizetype callsPinned)
{
    const std::vector<KeyringPassword> passwords = keyringPasswords(settings);
    // callsPinned counts the main call, so pinning WEB plus two further calls gives 3. Removing
    // one leaves 2 < 3, and the calls count as moved.
    return settings.furtherWebCalls.size() + 1 < callsPinned ||
           std::any_of(passwords.begin(), passwords.end(), [&](const auto &password) {
               // A call added since has no entry: its place's may be a removed call's.
               return password.entryField && password.entryIn(settings) != password.key;
           });
}

bool rekeyWebCallEntries(Settings &settings, qsizetype callsPinned, Keyring &keyring,
                         QString *error)
{
    if (!settings.keyring || !webCallsMovedSincePin(settings, callsPinned))
        return true;
    const std::vector<KeyringPassword> passwords = keyringPasswords(settings);
    const qsizetype calls = settings.furtherWebCalls.size() + 1;
    // Every call's password first, as entries may be swapped.
    for (const KeyringPassword &password : passwords) {
        QString &secret = password.of(settings);
        const QString entry = password.entryIn(settings);
        if (password.entryField && secret.isEmpty() && !entry.isEmpty() &&
            !keyring.read(entry, secret, error))
            return false;
    }
    // A place whose call has no password now must not hand another's on.
    for (const KeyringPassword &password : passwords) {
        if (password.entryField && password.of(settings).isEmpty() &&
            !keyring.remove(password.key, error))
            return false;
    }
    // Places from the current count up to the pinned count belong to calls that were removed, so
    // their keys would otherwise keep old passwords.
    for (qsizetype place = calls; place < callsPinned; ++place) {
        if (!keyring.remove(webCallPasswordKey(place), error))
            return false;
    }
    return true;
}

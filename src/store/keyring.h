#pragma once

#include "store/settings.h"

#include <QString>
#include <functional>
#include <vector>

// Who needs a password: the notification run's channels, or every check (the proxy).
enum class PasswordUser
{
    Run,
    Check
};

// A password that may live in the desktop's keyring instead of the settings file: its key in the
// file (SECTION/Password), which also names its keyring entry, its field, and whether the
// settings use it now.
struct KeyringPassword
{
    QString key;
    // The field in settings; null where they hold no such web call (the list changed).
    std::function<QString *(Settings &settings)> field;
    std::function<bool(const Settings &settings)> inUse;
    PasswordUser user;
    // A web call's keyring entry in settings, which moves with the call; null for the others,
    // whose entry is their key.
    std::function<QString *(Settings &settings)> entryField = {};

    QString &of(Settings &settings) const { return *field(settings); }
    const QString &of(const Settings &settings) const
    {
        return *field(const_cast<Settings &>(settings));
    }
    // The entry that holds the password now; empty when none does (a web call added since).
    QString entryIn(const Settings &settings) const
    {
        return entryField ? *entryField(const_cast<Settings &>(settings)) : key;
    }
};

// The key, and keyring entry, of the web call's password at position in the list:
// "WEB/Password" for the first, "WEB2/Password" for the second.
QString webCallPasswordKey(qsizetype position);

// Every password of the settings file, in the order of the file: e-mail, FTP, proxy, the first
// web call, then each further call that settings hold (WEB2/Password...).
std::vector<KeyringPassword> keyringPasswords(const Settings &settings);

// The desktop's keyring (Secret Service, KWallet) through QtKeychain, one entry per password
// under the service "QuilmIP". Each call waits for the keyring's answer in a local event loop, so
// the window keeps answering while the keyring asks the user to unlock it. A failure fills error
// with "Schlüsselbund nicht erreichbar: " and the keyring's own answer; it never names a secret.
class Keyring
{
public:
    bool write(const QString &key, const QString &secret, QString *error);
    // A missing entry reads as the empty password.
    bool read(const QString &key, QString &secret, QString *error);
    // A missing entry counts as removed.
    bool remove(const QString &key, QString *error);
    // Whether the keyring answers at all (reading an entry that need not exist).
    bool reachable(QString *error);
};

// Moves each non-empty password of settings into the keyring and, only once every write is
// confirmed, empties them in the settings file and there and turns Einstellungen/Keyring on,
// with one write of the file. On a failure the file and settings stay as they were (entries
// already written are taken back) and error says why.
bool movePasswordsIntoKeyring(IniFile &ini, Settings &settings, Keyring &keyring, QString *error);

// Moves the passwords back: each empty password of settings is read from the keyring, the file
// gets them all scrambled as before and Einstellungen/Keyring off, and only then are the entries
// deleted. A failure before the file's write changes nothing; one of a deletion leaves the entry
// behind, reported in error, while the file already holds every password (returns true).
bool movePasswordsOutOfKeyring(IniFile &ini, Settings &settings, Keyring &keyring, QString *error);

// Each web call's password is in the entry of its place in the list, as the settings file was
// read or written with the passwords in the keyring.
void pinWebCallEntries(Settings &settings);

// While the passwords live in the keyring: whether web calls were added, moved or removed since
// pinWebCallEntries (callsPinned of them then), so that the entries and the file's sections no
// longer follow the list's order.
bool webCallsMovedSincePin(const Settings &settings, qsizetype callsPinned);

// Before the settings are written with the passwords in the keyring: when web calls were moved
// or removed since pinWebCallEntries (callsPinned of them then), each call's password goes from
// the entry that moved with it into the entry of its new place, and the entries of places no
// call holds now are deleted. A password the keyring does not give stays empty; false with
// error when the keyring fails, the passwords read so far in settings (for the file to keep).
bool rekeyWebCallEntries(Settings &settings, qsizetype callsPinned, Keyring &keyring,
                         QString *error);

// Fills the empty passwords of settings that user needs now from the keyring, when the settings
// keep them there; a password typed since the move is used as it stands.
bool readPasswordsInUse(Settings &settings, PasswordUser user, Keyring &keyring, QString *error);

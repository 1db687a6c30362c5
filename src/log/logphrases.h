#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>

// The log book's phrases, each spelt once: the text after a line's stamp, with its leading
// blank. The program writes its lines through them and the history reads the lines back by
// them. They are a file format and stay German.
namespace LogPhrase {

inline constexpr QStringView programStart = u" Programmstart";
inline constexpr QStringView programEnd = u" Programm wurde beendet";
inline constexpr QStringView noConnection = u" keine Internetverbindung gefunden";
// Followed by the address found, empty when none was.
inline constexpr QStringView ipv4Address = u" IP: ";
inline constexpr QStringView ipv6Address = u" IPv6: ";
// Followed by the reason.
inline constexpr QStringView notificationFailed = u" Benachrichtigung fehlgeschlagen: ";
inline constexpr QStringView startBranch = u" Startausführung";
inline constexpr QStringView startNoticeDone = u" Info bei Programmstart erledigt";
inline constexpr QStringView ipv6ChangeWaits = u" IPv6-Änderung zurückgestellt: keine IPv4-Adresse";

// What a notification channel writes when it delivered. The history counts these lines, and
// only these, as notifications done: a new channel names its line here.
inline constexpr QStringView ftpDelivered = u" FTP-Upload ok";
inline constexpr QStringView mailDelivered = u" Email gesendet";
inline constexpr QStringView webCallDelivered = u" Web-Aufruf ok";
inline constexpr QStringView delivered[] = {ftpDelivered, mailDelivered, webCallDelivered};
// A web call the user named (or the second and later of the list, by its number): its name
// stands between these two.
inline constexpr QStringView namedWebCallDelivered[] = {u" Web-Aufruf ", u" ok"};

inline QString webCallDeliveredLine(const QString &name)
{
    if (name.isEmpty())
        return webCallDelivered.toString();
    return namedWebCallDelivered[0].toString() + name + namedWebCallDelivered[1].toString();
}

// Whether a line's text tells of a delivered notice.
inline bool isDelivered(QStringView text)
{
    if (std::find(std::begin(delivered), std::end(delivered), text) != std::end(delivered))
        return true;
    return text.size() > namedWebCallDelivered[0].size() + namedWebCallDelivered[1].size() &&
           text.startsWith(namedWebCallDelivered[0]) && text.endsWith(namedWebCallDelivered[1]);
}

// The user's test of a web call ("Jetzt testen"): not a notice, and the history leaves it out.
// Followed by the call's name, then by testDone or testFailed and the reason.
inline constexpr QStringView webCallTest = u" Test Web-Aufruf";
inline constexpr QStringView testDone = u": ok, HTTP-Status ";
inline constexpr QStringView testFailed = u" fehlgeschlagen: ";

} // namespace LogPhrase

#pragma once

#include <QStringView>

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

} // namespace LogPhrase

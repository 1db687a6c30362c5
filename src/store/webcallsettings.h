#pragma once

#include <QList>
#include <QString>

struct Settings;

// One web call as the settings page shows it. The first of the list lives in [WEB] (the keys of
// Settings named web...), every further one in [WEB2] to [WEB16] with the same keys.
struct WebCallSettings
{
    bool active = false;   // active
    QString name;          // Name: the user's, for the log book; may be empty
    qint32 templateChoice; // Template: WebCallTemplate
    QString url;           // URL
    QString method;        // Method: GET, POST, PUT, PATCH or DELETE; empty: by the body
    QString headers;       // Headers: "Name: Wert" lines, line breaks included
    QString body;          // Body, line breaks included
    QString contentType = QStringLiteral("text/plain"); // ContentType
    QString user;                                       // User
    QString password; // Password: plain here, scrambled in the file
    // Not in the file: the desktop keyring's entry that holds the password while the passwords
    // live there, which travels with the call when the list is reordered; empty when none does.
    QString keyringEntry;

    WebCallSettings() : templateChoice(0) {}
    bool operator==(const WebCallSettings &) const = default;
};

inline constexpr qsizetype mostWebCalls = 16;
// The entries of "Vorlage" (WebCallTemplate); a stored number beyond them reads as 0.
inline constexpr qint32 webCallTemplateCount = 12;

// [WEB] first, then the further calls, in list order.
QList<WebCallSettings> webCalls(const Settings &settings);
// Takes the list over: its first entry into [WEB]'s fields, the rest after it. An empty list
// leaves one inactive call, as [WEB] always exists.
void setWebCalls(Settings &settings, const QList<WebCallSettings> &calls);

// The section of the further call at position (1 for the second call): "WEB2".
QString webCallSection(qsizetype position);

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>Artwork</name>
    <message>
        <source>Ihre Internet-IP-Adresse im Blick</source>
        <translation>Your Internet IP address at a glance</translation>
    </message>
</context>
<context>
    <name>Autostart</name>
    <message>
        <source>Der Autostart-Eintrag &quot;%1&quot; kann nicht entfernt werden.</source>
        <translation>The autostart entry &quot;%1&quot; cannot be removed.</translation>
    </message>
    <message>
        <source>Der Autostart-Eintrag &quot;%1&quot; kann nicht geschrieben werden. %2</source>
        <translation>The autostart entry &quot;%1&quot; cannot be written. %2</translation>
    </message>
</context>
<context>
    <name>DiscardedError</name>
    <message>
        <source>unbekannter Fehler</source>
        <translation>unknown error</translation>
    </message>
    <message>
        <source>QuilmIP: Fehler verworfen (%1): %2</source>
        <translation>QuilmIP: error discarded (%1): %2</translation>
    </message>
</context>
<context>
    <name>ErrorDisplay</name>
    <message>
        <source>Fehler: </source>
        <translation>Error: </translation>
    </message>
</context>
<context>
    <name>FileIo</name>
    <message>
        <source>Keine reguläre Datei</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>Symbolische Verknüpfung eines anderen Benutzers, ihr wird nicht gefolgt</source>
        <translation>Symbolic link owned by another user; not followed</translation>
    </message>
    <message>
        <source>Systemfehler %1 (%2)</source>
        <translation>System error %1 (%2)</translation>
    </message>
    <message>
        <source>Systemfehler %1</source>
        <translation>System error %1</translation>
    </message>
</context>
<context>
    <name>FtpUpload</name>
    <message>
        <source>FTP Host</source>
        <translation>FTP host</translation>
    </message>
    <message>
        <source>FTP Benutzer</source>
        <translation>FTP user</translation>
    </message>
    <message>
        <source>FTP Passwort</source>
        <translation>FTP password</translation>
    </message>
    <message>
        <source>FTP Ziel</source>
        <translation>FTP target</translation>
    </message>
    <message>
        <source>Das Feld &quot;%1&quot; darf keinen Zeilenumbruch enthalten.</source>
        <translation>The field &quot;%1&quot; must not contain a line break.</translation>
    </message>
    <message>
        <source>Datei %1 kann nicht geöffnet werden. %2</source>
        <translation>File %1 cannot be opened. %2</translation>
    </message>
    <message>
        <source>Der FTP-Server &quot;%1&quot; wurde nicht gefunden.</source>
        <translation>The FTP server &quot;%1&quot; was not found.</translation>
    </message>
    <message>
        <source>Zeitüberschreitung beim Lesen.</source>
        <translation>Timed out while reading.</translation>
    </message>
    <message>
        <source>Zeitüberschreitung der Verbindung.</source>
        <translation>The connection timed out.</translation>
    </message>
    <message>
        <source>Der FTP-Server lehnt die Verschlüsselung der Datenverbindung (PROT P) ab: %1</source>
        <translation>The FTP server refuses to encrypt the data connection (PROT P): %1</translation>
    </message>
    <message>
        <source>Der FTP-Server bietet keine verschlüsselte Verbindung (AUTH TLS) an.</source>
        <translation>The FTP server does not offer an encrypted connection (AUTH TLS).</translation>
    </message>
    <message>
        <source>Die verschlüsselte Verbindung (TLS) zum FTP-Server konnte nicht aufgebaut werden: %1</source>
        <translation>The encrypted connection (TLS) to the FTP server could not be established: %1</translation>
    </message>
    <message>
        <source>Keine Verbindung zum FTP-Server %1 möglich.</source>
        <translation>Cannot connect to the FTP server %1.</translation>
    </message>
    <message>
        <source>Die Verbindung zum FTP-Server wurde unterbrochen.</source>
        <translation>The connection to the FTP server was interrupted.</translation>
    </message>
    <message>
        <source>Das FTP-Ziel &quot;%1&quot; ist ungültig.</source>
        <translation>The FTP target &quot;%1&quot; is not valid.</translation>
    </message>
    <message>
        <source>Der FTP-Upload ist fehlgeschlagen (libcurl-Fehler %1: %2).</source>
        <translation>The FTP upload failed (libcurl error %1: %2).</translation>
    </message>
    <message>
        <source>Es ist kein FTP-Host eingetragen.</source>
        <translation>No FTP host has been entered.</translation>
    </message>
</context>
<context>
    <name>HeadlessService</name>
    <message>
        <source>Fehler: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>Die Benachrichtigungen brauchen die Passwörter aus dem Schlüsselbund des Desktops. %1</source>
        <translation>The notifications need the passwords from the desktop&apos;s keyring. %1</translation>
    </message>
    <message>
        <source>keine IP-Adresse gefunden</source>
        <translation>no IP address found</translation>
    </message>
    <message>
        <source>Bereit: die erste Prüfung ist gemacht (%1).</source>
        <translation>Ready: the first check is done (%1).</translation>
    </message>
    <message>
        <source> Die bisherigen Einstellungen gelten weiter.</source>
        <translation> The previous settings remain in effect.</translation>
    </message>
    <message>
        <source>Einstellungen neu gelesen: Prüfung alle %1 min</source>
        <translation>Settings reloaded: checking every %1 min</translation>
    </message>
    <message>
        <source>, die nächste in %1 s</source>
        <translation>, the next in %1 s</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Woche</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Monat</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Jahr</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>Alles</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; kann nicht erstellt werden. %2</source>
        <translation>File &quot;%1&quot; cannot be created. %2</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Als PNG speichern …</source>
        <translation>Save as PNG…</translation>
    </message>
    <message>
        <source>Als CSV speichern …</source>
        <translation>Save as CSV…</translation>
    </message>
    <message>
        <source>Logbuch wird gelesen … %p %</source>
        <translation>Reading the log book… %p%</translation>
    </message>
    <message>
        <source>Verlauf als Bild speichern</source>
        <translation>Save the history as an image</translation>
    </message>
    <message>
        <source>QuilmIP-Verlauf.png</source>
        <translation>QuilmIP-history.png</translation>
    </message>
    <message>
        <source>PNG-Bild (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>Adresszeiträume als CSV speichern</source>
        <translation>Save the address periods as CSV</translation>
    </message>
    <message>
        <source>QuilmIP-Verlauf.csv</source>
        <translation>QuilmIP-history.csv</translation>
    </message>
    <message>
        <source>CSV-Datei (*.csv)</source>
        <translation>CSV file (*.csv)</translation>
    </message>
    <message>
        <source>Der Arbeitsspeicher reicht nicht aus, um den Verlauf aus dem Logbuch zu lesen.</source>
        <translation>There is not enough memory to read the history from the log book.</translation>
    </message>
    <message>
        <source>Der Verlauf kann wegen eines unerwarteten Fehlers nicht aus dem Logbuch gelesen werden.</source>
        <translation>An unexpected error kept the history from being read from the log book.</translation>
    </message>
    <message>
        <source>Das Logbuch enthält noch keine Zeile mit Zeitstempel.</source>
        <translation>The log book has no time-stamped line yet.</translation>
    </message>
    <message>
        <source>längste Adresse: %1 (%2)</source>
        <translation>longest address: %1 (%2)</translation>
    </message>
    <message>
        <source>kürzeste: %1 (%2)</source>
        <translation>shortest: %1 (%2)</translation>
    </message>
    <message>
        <source>ohne Adresse: %1</source>
        <translation>without an address: %1</translation>
    </message>
    <message>
        <source>%1 Zeilen ohne lesbaren Zeitstempel übersprungen</source>
        <translation>%1 lines without a readable time stamp skipped</translation>
    </message>
    <message>
        <source>Adresswechsel: %1</source>
        <translation>address changes: %1</translation>
    </message>
    <message>
        <source>Benachrichtigungen: %1 erledigt, %2 fehlgeschlagen</source>
        <translation>notifications: %1 done, %2 failed</translation>
    </message>
</context>
<context>
    <name>HistoryReader</name>
    <message>
        <source>Datei %1 kann nicht geöffnet werden. %2</source>
        <translation>File %1 cannot be opened. %2</translation>
    </message>
</context>
<context>
    <name>HistoryTimeline</name>
    <message>
        <source>%1 T %2 h</source>
        <translation>%1 d %2 h</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1
%2 – %3
%4</source>
        <translation>%1
%2 – %3
%4</translation>
    </message>
    <message>
        <source>ohne Adresse</source>
        <translation>no address</translation>
    </message>
    <message>
        <source>Programm nicht aktiv</source>
        <translation>program not running</translation>
    </message>
    <message>
        <source>dd.MM. HH:mm</source>
        <translation>MM-dd HH:mm</translation>
    </message>
    <message>
        <source>dd.MM.</source>
        <translation>MM-dd</translation>
    </message>
    <message>
        <source>MM.yyyy</source>
        <translation>yyyy-MM</translation>
    </message>
    <message>
        <source>dd.MM.yyyy HH:mm:ss</source>
        <translation>yyyy-MM-dd HH:mm:ss</translation>
    </message>
</context>
<context>
    <name>HttpGet</name>
    <message>
        <source>Die Antwort des Servers ist zu groß (mehr als %1 Bytes).</source>
        <translation>The server&apos;s answer is too large (more than %1 bytes).</translation>
    </message>
    <message>
        <source>Der Server antwortet nicht (Zeitüberschreitung).</source>
        <translation>The server does not answer (timed out).</translation>
    </message>
    <message>
        <source>Die Übertragung wurde abgebrochen.</source>
        <translation>The transfer was cancelled.</translation>
    </message>
    <message>
        <source>Der Server &quot;%1&quot; wurde nicht gefunden.</source>
        <translation>The server &quot;%1&quot; was not found.</translation>
    </message>
    <message>
        <source>Der Proxy-Server wurde nicht gefunden.</source>
        <translation>The proxy server was not found.</translation>
    </message>
    <message>
        <source>Keine Verbindung zum Server möglich</source>
        <translation>Cannot connect to the server</translation>
    </message>
    <message>
        <source>Die Verbindung zum Server wurde unterbrochen</source>
        <translation>The connection to the server was interrupted</translation>
    </message>
    <message>
        <source>Die Adresse ist ungültig oder nicht http:// oder https://.</source>
        <translation>The address is not valid or not http:// or https://.</translation>
    </message>
    <message>
        <source>Die verschlüsselte Verbindung (TLS) zum Server konnte nicht aufgebaut werden: </source>
        <translation>The encrypted connection (TLS) to the server could not be established: </translation>
    </message>
    <message>
        <source>Die vertrauenswürdigen Zertifikate (SSL_CERT_FILE, SSL_CERT_DIR) lassen sich nicht lesen.</source>
        <translation>The trusted certificates (SSL_CERT_FILE, SSL_CERT_DIR) cannot be read.</translation>
    </message>
    <message>
        <source>Die Übertragung ist fehlgeschlagen (libcurl-Fehler %1: %2).</source>
        <translation>The transfer failed (libcurl error %1: %2).</translation>
    </message>
    <message>
        <source>Der Server leitet zu oft weiter (mehr als %1 Weiterleitungen).</source>
        <translation>The server redirects too often (more than %1 redirects).</translation>
    </message>
    <message>
        <source>Der Server leitet von einer verschlüsselten Verbindung (HTTPS) auf eine unverschlüsselte um.</source>
        <translation>The server redirects from an encrypted connection (HTTPS) to an unencrypted one.</translation>
    </message>
    <message>
        <source>Der Server leitet auf eine unverschlüsselte Verbindung (HTTP) um.</source>
        <translation>The server redirects to an unencrypted connection (HTTP).</translation>
    </message>
    <message>
        <source>Zu wenig Arbeitsspeicher für die Antwort des Servers.</source>
        <translation>Not enough memory for the server&apos;s answer.</translation>
    </message>
</context>
<context>
    <name>IniFile</name>
    <message>
        <source>Der Wert von &quot;%1/%2&quot; enthält einen Zeilenumbruch oder ein Nullzeichen und wird nicht gespeichert.</source>
        <translation>The value of &quot;%1/%2&quot; contains a line break or a null character and is not saved.</translation>
    </message>
    <message>
        <source>In %1 kann nicht geschrieben werden</source>
        <translation>%1 cannot be written</translation>
    </message>
</context>
<context>
    <name>IpLookup</name>
    <message>
        <source>Der Server antwortet mit HTTP-Status %1.</source>
        <translation>The server answers with HTTP status %1.</translation>
    </message>
    <message>
        <source>Die Seite ist leer.</source>
        <translation>The page is empty.</translation>
    </message>
    <message>
        <source>Die Seite enthält keine IP-Adresse.</source>
        <translation>The page contains no IP address.</translation>
    </message>
    <message>
        <source>Der Text der Seite ist keine IP-Adresse (zu lang oder mit Steuerzeichen).</source>
        <translation>The page&apos;s text is not an IP address (too long or with control characters).</translation>
    </message>
    <message>
        <source>IPv6</source>
        <translation>IPv6</translation>
    </message>
    <message>
        <source>Kein Dienst ist eingetragen.</source>
        <translation>No service has been entered.</translation>
    </message>
</context>
<context>
    <name>Keyring</name>
    <message>
        <source>Schlüsselbund nicht erreichbar: %1</source>
        <translation>The keyring cannot be reached: %1</translation>
    </message>
    <message>
        <source>abgebrochen</source>
        <translation>cancelled</translation>
    </message>
</context>
<context>
    <name>LogBook</name>
    <message>
        <source>Datei %1 kann nicht geöffnet werden. %2</source>
        <translation>File %1 cannot be opened. %2</translation>
    </message>
    <message>
        <source>Text überschreitet Memo-Kapazität</source>
        <translation>The text exceeds the log view&apos;s capacity</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; kann nicht erstellt werden. %2</source>
        <translation>File &quot;%1&quot; cannot be created. %2</translation>
    </message>
    <message>
        <source>Die Journaldatei &quot;%1&quot; kann nicht verwendet werden; das Logbuch wird ohne sie ganz neu geschrieben. %2</source>
        <translation>The journal file &quot;%1&quot; cannot be used; the log book is written anew in full without it. %2</translation>
    </message>
</context>
<context>
    <name>LookupServices</name>
    <message>
        <source>Die Antwort ist keine IP-Adresse.</source>
        <translation>The answer is not an IP address.</translation>
    </message>
    <message>
        <source>verweigert, dieser Testaufbau fragt nur ::1.</source>
        <translation>refused; this test build asks only ::1.</translation>
    </message>
</context>
<context>
    <name>MailMessage</name>
    <message>
        <source>Die %1 &quot;%2&quot; </source>
        <translation>The %1 &quot;%2&quot; </translation>
    </message>
    <message>
        <source>enthält einen Zeilenumbruch.</source>
        <translation>contains a line break.</translation>
    </message>
    <message>
        <source>enthält ein Nullzeichen.</source>
        <translation>contains a null character.</translation>
    </message>
    <message>
        <source>enthält ein Steuerzeichen.</source>
        <translation>contains a control character.</translation>
    </message>
    <message>
        <source>ist zu lang (höchstens %1 Zeichen).</source>
        <translation>is too long (at most %1 characters).</translation>
    </message>
    <message>
        <source>Absenderadresse</source>
        <translation>sender address</translation>
    </message>
    <message>
        <source>Empfängeradresse</source>
        <translation>recipient address</translation>
    </message>
    <message>
        <source> Mehrere Empfänger bitte durch ein Semikolon trennen, nicht durch einen Zeilenumbruch.</source>
        <translation> Please separate several recipients with a semicolon, not a line break.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>QuilmIP</source>
        <translation>QuilmIP</translation>
    </message>
    <message>
        <source>jetzt aktualisieren</source>
        <translation>check now</translation>
    </message>
    <message>
        <source>jetzt benachrichtigen</source>
        <translation>notify now</translation>
    </message>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Protokoll/Logbuch ansehen</source>
        <translation>View the log book</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>FAQ (Forum)</source>
        <translation>FAQ (forum)</translation>
    </message>
    <message>
        <source>Kundenlogin</source>
        <translation>Customer login</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Programm minimieren</source>
        <translation>Minimize program</translation>
    </message>
    <message>
        <source>Programm beenden</source>
        <translation>Quit program</translation>
    </message>
    <message>
        <source>aktuelle IP-Adresse:</source>
        <translation>current IP address:</translation>
    </message>
    <message>
        <source>seit:</source>
        <translation>since:</translation>
    </message>
    <message>
        <source>vorherige bekannte IP:</source>
        <translation>previous known IP:</translation>
    </message>
    <message>
        <source>aktuelle IPv6-Adresse:</source>
        <translation>current IPv6 address:</translation>
    </message>
    <message>
        <source>Programmversion vom:</source>
        <translation>Program version of:</translation>
    </message>
    <message>
        <source>Logbuch leeren und Logbuchdatei löschen</source>
        <translation>Clear the log book and delete its file</translation>
    </message>
    <message>
        <source>Feld mit Logdaten löschen</source>
        <translation>Clear the log field</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Das Logbuch als Text</source>
        <translation>The log book as text</translation>
    </message>
    <message>
        <source>Verlauf</source>
        <translation>History</translation>
    </message>
    <message>
        <source>Adressen, Ausfälle und Benachrichtigungen als Zeitleiste</source>
        <translation>Addresses, outages and notifications as a timeline</translation>
    </message>
    <message>
        <source> – © QUILM Software – Version vom </source>
        <translation> – © QUILM Software – version of </translation>
    </message>
    <message>
        <source>IP-Adresse erneut prüfen</source>
        <translation>Check the IP address again</translation>
    </message>
    <message>
        <source>Benachrichtigung gemäß Einstellungen vornehmen</source>
        <translation>Send the notifications as set up</translation>
    </message>
    <message>
        <source>Voreinstellungen für die Programmnutzung</source>
        <translation>Preferences for using the program</translation>
    </message>
    <message>
        <source>Protokoll ansehen</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>Liste der Aktivitäten von QuilmIP</source>
        <translation>What QuilmIP has done</translation>
    </message>
    <message>
        <source>Programmbeschreibung online anzeigen</source>
        <translation>Show the program description online</translation>
    </message>
    <message>
        <source>Quilm Forum (FAQ)</source>
        <translation>Quilm forum (FAQ)</translation>
    </message>
    <message>
        <source>zur online Quilm Kundenplattform / FAQ</source>
        <translation>To the online Quilm customer platform / FAQ</translation>
    </message>
    <message>
        <source>Kundenportal</source>
        <translation>Customer portal</translation>
    </message>
    <message>
        <source>Ihre Kundendaten im Quilm Kundenportal ansehen</source>
        <translation>View your customer data in the Quilm customer portal</translation>
    </message>
    <message>
        <source>Programminfo</source>
        <translation>Program info</translation>
    </message>
    <message>
        <source>Infos zu Programmversion &amp; Hersteller</source>
        <translation>About the program version and its maker</translation>
    </message>
    <message>
        <source>Ausblenden</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Programm ausblenden (auf Task)</source>
        <translation>Hide the program (to the tray)</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Programm schließen</source>
        <translation>Close the program</translation>
    </message>
    <message>
        <source>Programmversion noch nicht geprüft</source>
        <translation>Program version not checked yet</translation>
    </message>
    <message>
        <source>Internetverbindung vorhanden</source>
        <translation>Internet connection available</translation>
    </message>
    <message>
        <source>keine Internetverbindung</source>
        <translation>no Internet connection</translation>
    </message>
    <message>
        <source>QuilmIP --- Ihre IP: </source>
        <translation>QuilmIP --- your IP: </translation>
    </message>
    <message>
        <source>IP-Adresse ermittelt über </source>
        <translation>IP address found through </translation>
    </message>
    <message>
        <source>Kein Dienst hat eine IP-Adresse geliefert</source>
        <translation>No service gave an IP address</translation>
    </message>
    <message>
        <source>Neue %1-Adresse: </source>
        <translation>New %1 address: </translation>
    </message>
    <message>
        <source>vorherige bekannte %1: </source>
        <translation>previous known %1: </translation>
    </message>
    <message>
        <source>Benachrichtigung läuft …</source>
        <translation>Notifying…</translation>
    </message>
    <message>
        <source>IP-Adresse wird geprüft …</source>
        <translation>Checking the IP address…</translation>
    </message>
    <message>
        <source>
Zuletzt: </source>
        <translation>
Last: </translation>
    </message>
    <message>
        <source>Erfolgreich.</source>
        <translation>Succeeded.</translation>
    </message>
    <message>
        <source>Fehlgeschlagen: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>HTTP-Status %1: %2</source>
        <translation>HTTP status %1: %2</translation>
    </message>
</context>
<context>
    <name>NotificationChannel</name>
    <message>
        <source>Die Verbindungssicherheit in &quot;%1&quot; ist unbekannt. Bitte wählen Sie sie in den Einstellungen aus.</source>
        <translation>The connection security in &quot;%1&quot; is unknown. Please choose it in the settings.</translation>
    </message>
</context>
<context>
    <name>NotificationRun</name>
    <message>
        <source>Die IP-Adresse enthält Steuerzeichen und wird nicht weitergegeben.</source>
        <translation>The IP address contains control characters and is not passed on.</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; kann nicht erstellt werden. %2</source>
        <translation>File &quot;%1&quot; cannot be created. %2</translation>
    </message>
</context>
<context>
    <name>PendingNotice</name>
    <message>
        <source>Datei &quot;%1&quot; kann nicht gelöscht werden. %2</source>
        <translation>File &quot;%1&quot; cannot be deleted. %2</translation>
    </message>
</context>
<context>
    <name>Programminfo</name>
    <message>
        <source>Programminfo</source>
        <translation>Program info</translation>
    </message>
    <message>
        <source>Compilation:</source>
        <translation>Compilation:</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>Program-Path:</source>
        <translation>Program path:</translation>
    </message>
    <message>
        <source>Copyright: </source>
        <translation>Copyright: </translation>
    </message>
    <message>
        <source>Computer-Name:</source>
        <translation>Computer name:</translation>
    </message>
    <message>
        <source>Operating System:</source>
        <translation>Operating system:</translation>
    </message>
    <message>
        <source>OS - Directory:</source>
        <translation>OS directory:</translation>
    </message>
    <message>
        <source>&lt;div style=&quot;font-family: Tahoma; font-size: 13px;&quot;&gt;&lt;p&gt;&lt;b style=&quot;color: #00008b;&quot;&gt;QUILM Software&lt;/b&gt;&lt;br&gt;Musterstraße 1&lt;br&gt;12345 Musterstadt&lt;/p&gt;&lt;p&gt;&lt;b&gt;Service und Support&lt;/b&gt;&lt;br&gt;E-Mail: &lt;a href=&quot;mailto:support@quilm.example&quot;&gt;support@quilm.example&lt;/a&gt;&lt;br&gt;Telefon (Mo–Fr 9–17 Uhr): 0000 123456-0&lt;br&gt;Telefax: 0000 123456-9&lt;br&gt;Internet: &lt;a href=&quot;%1&quot;&gt;%1&lt;/a&gt;&lt;/p&gt;&lt;/div&gt;</source>
        <translation>&lt;div style=&quot;font-family: Tahoma; font-size: 13px;&quot;&gt;&lt;p&gt;&lt;b style=&quot;color: #00008b;&quot;&gt;QUILM Software&lt;/b&gt;&lt;br&gt;Musterstraße 1&lt;br&gt;12345 Musterstadt, Germany&lt;/p&gt;&lt;p&gt;&lt;b&gt;Service and support&lt;/b&gt;&lt;br&gt;E-mail: &lt;a href=&quot;mailto:support@quilm.example&quot;&gt;support@quilm.example&lt;/a&gt;&lt;br&gt;Phone (Mon–Fri 9 am–5 pm CET): +49 000 123456-0&lt;br&gt;Fax: +49 000 123456-9&lt;br&gt;Web: &lt;a href=&quot;%1&quot;&gt;%1&lt;/a&gt;&lt;/p&gt;&lt;/div&gt;</translation>
    </message>
</context>
<context>
    <name>Restart</name>
    <message>
        <source>QuilmIP: das neue Programm &quot;%1&quot; kann nicht gestartet werden.</source>
        <translation>QuilmIP: the new program &quot;%1&quot; cannot be started.</translation>
    </message>
</context>
<context>
    <name>ServiceProgram</name>
    <message>
        <source>Fehler: </source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>QuilmIP läuft bereits als Dienst (quilmipd).</source>
        <translation>QuilmIP is already running as a service (quilmipd).</translation>
    </message>
    <message>
        <source>QuilmIP läuft bereits als Fensterprogramm (quilmip); der Dienst startet erst, wenn es beendet ist.</source>
        <translation>QuilmIP is already running as a desktop program (quilmip); the service starts only once it has ended.</translation>
    </message>
    <message>
        <source>Das Fensterprogramm läuft und schreibt beim Beenden alle Einstellungen zurück: bitte dort ändern oder es zuvor beenden.</source>
        <translation>The desktop program is running and writes all settings back when it ends: please change them there, or end it first.</translation>
    </message>
    <message>
        <source>Der laufende Dienst übernimmt es mit: systemctl --user reload quilmip</source>
        <translation>The running service takes it up with: systemctl --user reload quilmip</translation>
    </message>
    <message>
        <source>QuilmIP als Dienst ohne Fenster: prüft die öffentliche IP-Adresse, führt das Logbuch und meldet jede Änderung per FTP, E-Mail und Web-Aufruf, mit denselben Dateien wie das Fensterprogramm. Ohne Angaben läuft der Dienst, bis SIGTERM oder SIGINT ihn beendet; SIGHUP liest die Einstellungen neu ein.</source>
        <translation>QuilmIP as a service without a window: checks the public IP address, keeps the log book and reports every change by FTP, e-mail and web call, with the same files as the desktop program. Without options the service runs until SIGTERM or SIGINT ends it; SIGHUP reloads the settings.</translation>
    </message>
    <message>
        <source>Eine Prüfung, bei geänderter Adresse die Benachrichtigung, dann Ende. Status 0: Adresse gefunden, 1: keine gefunden, 2: gefunden, aber ein Fehler (etwa eine Benachrichtigung), 3: QuilmIP läuft bereits.</source>
        <translation>One check, the notifications if the address changed, then exit. Status 0: address found, 1: none found, 2: found, but an error (a notification, say), 3: QuilmIP is already running.</translation>
    </message>
    <message>
        <source>Setzt eine Einstellung, zum Beispiel Einstellungen/Interval=5 (auch mehrmals). Ein Wert außerhalb des Bereichs wird abgelehnt (Status 2).</source>
        <translation>Sets a setting, for example Einstellungen/Interval=5 (may be repeated). A value out of range is refused (status 2).</translation>
    </message>
    <message>
        <source>ABSCHNITT/Schlüssel=Wert</source>
        <translation>SECTION/key=value</translation>
    </message>
    <message>
        <source>Liest das Passwort für FTP, EMAIL, WEB oder PROXY ohne Echo vom Terminal (oder die erste Zeile der Standardeingabe) und speichert es wie die Einstellungsdatei es hält.</source>
        <translation>Reads the password for FTP, EMAIL, WEB or PROXY from the terminal without echo (or the first line of standard input) and stores it the way the settings file keeps it.</translation>
    </message>
    <message>
        <source>Zeigt die geltenden Einstellungen, jedes Passwort als ***.</source>
        <translation>Shows the settings in effect, every password as ***.</translation>
    </message>
    <message>
        <source>Unbekannte Angabe: </source>
        <translation>Unknown option: </translation>
    </message>
    <message>
        <source>Unerwartete Angabe: </source>
        <translation>Unexpected argument: </translation>
    </message>
    <message>
        <source>Hilfe: quilmipd --help</source>
        <translation>Help: quilmipd --help</translation>
    </message>
    <message>
        <source>quilmipd: --check steht für sich, ohne --set, --password und --show.</source>
        <translation>quilmipd: --check stands alone, without --set, --password and --show.</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Der Wert „%1“ ist für %2 nicht erlaubt: erlaubt %3.</source>
        <translation>The value “%1” is not allowed for %2: allowed %3.</translation>
    </message>
    <message>
        <source>sind 0 und 1</source>
        <translation>are 0 and 1</translation>
    </message>
    <message>
        <source>ist eine ganze Zahl von %1 bis %2</source>
        <translation>is a whole number from %1 to %2</translation>
    </message>
    <message>
        <source>Der Datenordner &quot;%1&quot; kann nicht angelegt werden. %2</source>
        <translation>The data folder &quot;%1&quot; cannot be created. %2</translation>
    </message>
    <message>
        <source>Eine Einstellung „%1“ gibt es nicht.</source>
        <translation>There is no setting “%1”.</translation>
    </message>
    <message>
        <source>Einen Web-Aufruf %1 gibt es nicht; nach [WEB] gibt es %2 weitere.</source>
        <translation>There is no web call %1; after [WEB] there are %2 more.</translation>
    </message>
</context>
<context>
    <name>SettingsCommands</name>
    <message>
        <source>--set erwartet ABSCHNITT/Schlüssel=Wert, zum Beispiel Einstellungen/Interval=5, nicht „%1“.</source>
        <translation>--set expects SECTION/key=value, for example Einstellungen/Interval=5, not “%1”.</translation>
    </message>
    <message>
        <source>Eine Einstellung „%1“ gibt es nicht. Es gibt: %2.</source>
        <translation>There is no setting “%1”. There are: %2.</translation>
    </message>
    <message>
        <source>%1 ist ein Passwort: quilmipd --password liest es, damit es in keiner Befehlszeile steht.</source>
        <translation>%1 is a password: quilmipd --password reads it, so that it never stands in a command line.</translation>
    </message>
    <message>
        <source>Gespeichert: %1=%2</source>
        <translation>Saved: %1=%2</translation>
    </message>
    <message>
        <source>Passwort für %1: </source>
        <translation>Password for %1: </translation>
    </message>
    <message>
        <source>Kein Passwort gelesen; nichts geändert.</source>
        <translation>No password read; nothing changed.</translation>
    </message>
    <message>
        <source>Passwort für %1 gespeichert (%2).</source>
        <translation>Password for %1 saved (%2).</translation>
    </message>
    <message>
        <source> Nichts geändert.</source>
        <translation> Nothing changed.</translation>
    </message>
    <message>
        <source>Passwort für %1 im Schlüsselbund des Desktops gespeichert (%2).</source>
        <translation>Password for %1 saved in the desktop&apos;s keyring (%2).</translation>
    </message>
    <message>
        <source>--password erwartet FTP, EMAIL, WEB, WEB2 bis WEB16 oder PROXY, nicht „%1“.</source>
        <translation>--password expects FTP, EMAIL, WEB, WEB2 to WEB16 or PROXY, not “%1”.</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Allgemein</source>
        <translation>General</translation>
    </message>
    <message>
        <source>beim Programmstart minimieren</source>
        <translation>minimize at program start</translation>
    </message>
    <message>
        <source>beim Programmstart aktivierte Benachrichtigungen immer ausführen</source>
        <translation>always send the enabled notifications at program start</translation>
    </message>
    <message>
        <source>unabhängig davon ob sich die IP geändert hat oder nicht erfolgt eine Benachrichtigung gemäß Ihren Voreinstellungen beim Programmstart</source>
        <translation>at program start, the notifications you set up are sent whether or not the IP address has changed</translation>
    </message>
    <message>
        <source>Minuten-Intervall zur IP-Prüfung</source>
        <translation>Minutes between IP checks</translation>
    </message>
    <message>
        <source>Anzahl der Minuten zwischen den IP-Überprüfungen/Versand der voreingestellten Benachrichtigungen</source>
        <translation>Number of minutes between IP checks (and the notifications you set up)</translation>
    </message>
    <message>
        <source>mit der Anmeldung starten</source>
        <translation>start when I log in</translation>
    </message>
    <message>
        <source>QuilmIP startet automatisch, sobald Sie sich am Desktop anmelden</source>
        <translation>QuilmIP starts on its own as soon as you log in to the desktop</translation>
    </message>
    <message>
        <source>Hinweis bei neuer IP-Adresse</source>
        <translation>notice on a new IP address</translation>
    </message>
    <message>
        <source>Zeigt am QuilmIP-Symbol im Infobereich einen kurzen Hinweis, wenn sich Ihre IP-Adresse geändert hat</source>
        <translation>Shows a short notice at the QuilmIP icon in the system tray when your IP address has changed</translation>
    </message>
    <message>
        <source>Passwörter im Schlüsselbund des Desktops speichern</source>
        <translation>keep the passwords in the desktop&apos;s keyring</translation>
    </message>
    <message>
        <source>über den Secret Service des Desktops (GNOME-Schlüsselbund, KWallet, KeePassXC); ohne Haken stehen sie verschleiert in QuilmIP.INI</source>
        <translation>through the desktop&apos;s Secret Service (GNOME Keyring, KWallet, KeePassXC); unticked, they are kept scrambled in QuilmIP.INI</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Automatisch</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Automatisch: die Sprache des Desktops; eine Änderung gilt ab dem nächsten Programmstart</source>
        <translation>Automatic: the desktop&apos;s language; a change takes effect at the next program start</translation>
    </message>
    <message>
        <source>Internetverbindung via Proxy</source>
        <translation>Internet connection through a proxy</translation>
    </message>
    <message>
        <source>Proxy Server</source>
        <translation>Proxy server</translation>
    </message>
    <message>
        <source>Benutzer</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Passwort</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>IP-Ermittlung</source>
        <translation>IP lookup</translation>
    </message>
    <message>
        <source>Weitere Dienste zur IP-Ermittlung (je Zeile eine Adresse, leer = keine)</source>
        <translation>Further IP lookup services (one address a line, empty = none)</translation>
    </message>
    <message>
        <source>Liefert die IP-Seite des Herstellers keine Adresse, werden diese Dienste der Reihe nach gefragt, bis einer eine Adresse nennt</source>
        <translation>When the maker&apos;s IP page gives no address, these services are asked in turn until one names an address</translation>
    </message>
    <message>
        <source>IPv6-Adresse ebenfalls überwachen</source>
        <translation>watch the IPv6 address as well</translation>
    </message>
    <message>
        <source>Dienste zur IPv6-Ermittlung (je Zeile eine Adresse)</source>
        <translation>IPv6 lookup services (one address a line)</translation>
    </message>
    <message>
        <source>Diese Dienste werden bei jeder Prüfung der Reihe nach über IPv6 gefragt, bis einer eine öffentliche IPv6-Adresse nennt</source>
        <translation>At every check these services are asked in turn over IPv6 until one names a public IPv6 address</translation>
    </message>
    <message>
        <source>Emailbenachrichtigung bei Änderung der IP-Adresse</source>
        <translation>E-mail notification when the IP address changes</translation>
    </message>
    <message>
        <source>aktivieren</source>
        <translation>enable</translation>
    </message>
    <message>
        <source>Hier aktivieren Sie die Benachrichtigung per Email bei einem Wechsel Ihrer Internet-IP-Adresse</source>
        <translation>Enables the e-mail notification when your Internet IP address changes</translation>
    </message>
    <message>
        <source>Absender Name:</source>
        <translation>Sender name:</translation>
    </message>
    <message>
        <source>Wird aus Vor- und Nachname Ihrer Benutzerdaten übernommen</source>
        <translation>Taken from the first and last name in your user data</translation>
    </message>
    <message>
        <source>Absender Emailadresse:</source>
        <translation>Sender e-mail:</translation>
    </message>
    <message>
        <source>Tragen Sie hier die Email-Adresse ein, über die der Postversand erfolgen soll</source>
        <translation>Enter the e-mail address the mail is sent from</translation>
    </message>
    <message>
        <source>SMTP Server:</source>
        <translation>SMTP server:</translation>
    </message>
    <message>
        <source>Tragen Sie hier Ihren Postausgangsserver ein (SMTP-SERVER)</source>
        <translation>Enter your outgoing mail server (SMTP server)</translation>
    </message>
    <message>
        <source>SMTP Benutzername:</source>
        <translation>SMTP user name:</translation>
    </message>
    <message>
        <source>Tragen Sie hier Ihren Benutzernamen ein, wenn Authentifizierung erforderlich (SMTP-SERVER-abhängig)</source>
        <translation>Enter your user name if the server requires authentication (depends on the SMTP server)</translation>
    </message>
    <message>
        <source>SMTP Passwort:</source>
        <translation>SMTP password:</translation>
    </message>
    <message>
        <source>Tragen Sie hier Ihren Benutzerpasswort ein, wenn Authentifizierung erforderlich (SMTP-SERVER-abhängig)</source>
        <translation>Enter your password if the server requires authentication (depends on the SMTP server)</translation>
    </message>
    <message>
        <source>SMTP Authentifizierung</source>
        <translation>SMTP authentication</translation>
    </message>
    <message>
        <source>Ist bei Ihrem Postausgangsserver (SMTP-SERVER) eine Legitimation/Authentifizierung erforderlich</source>
        <translation>Whether your outgoing mail server (SMTP server) requires you to log in</translation>
    </message>
    <message>
        <source>SMTP Port:</source>
        <translation>SMTP port:</translation>
    </message>
    <message>
        <source>Tragen Sie hier den Port Ihres Postausgangsservers ein (üblich: 25 ohne Verschlüsselung, 587 mit STARTTLS, 465 mit SSL/TLS)</source>
        <translation>Enter the port of your outgoing mail server (usually 25 without encryption, 587 with STARTTLS, 465 with SSL/TLS)</translation>
    </message>
    <message>
        <source>Verbindungssicherheit:</source>
        <translation>Connection security:</translation>
    </message>
    <message>
        <source>Wählen Sie hier, wie die Verbindung zum Postausgangsserver (SMTP-SERVER) verschlüsselt wird (Angabe Ihres Email-Anbieters)</source>
        <translation>Choose how the connection to the outgoing mail server (SMTP server) is encrypted (your e-mail provider says which)</translation>
    </message>
    <message>
        <source>keine</source>
        <translation>none</translation>
    </message>
    <message>
        <source>STARTTLS</source>
        <translation>STARTTLS</translation>
    </message>
    <message>
        <source>SSL/TLS</source>
        <translation>SSL/TLS</translation>
    </message>
    <message>
        <source>Email-Empfänger-Liste (mehrere Email-Einträge nur durch Semikolon + Leerstelle trennen z.B.: anna@beispiel.example; bernd@beispiel.example)</source>
        <translation>Recipients (separate several addresses by a semicolon and a blank, e.g. anna@example.example; bernd@example.example)</translation>
    </message>
    <message>
        <source>Hier können Sie eine oder mehrere Empfänger-Email-Adressen eintragen, mehrere Adressen trennen Sie bitte durch ein Semikolon, nicht durch einen Zeilenumbruch</source>
        <translation>Enter one or more recipient addresses; please separate several by a semicolon, not by a line break</translation>
    </message>
    <message>
        <source>FTP Einstellung für Dateiveröffentlichung (bei Änderung der IP-Adresse)</source>
        <translation>FTP upload of a file (when the IP address changes)</translation>
    </message>
    <message>
        <source>Hier aktivieren Sie das Hochladen der Textdatei IP.txt auf Ihren Webspace</source>
        <translation>Enables the upload of the text file IP.txt to your web space</translation>
    </message>
    <message>
        <source>FTP Host:</source>
        <translation>FTP host:</translation>
    </message>
    <message>
        <source>Hier tragen Sie die URL Ihres FTP/WEB-Servers ein (z.B. ftp.meine-homepage.example)</source>
        <translation>Enter the address of your FTP/web server (e.g. ftp.my-homepage.example)</translation>
    </message>
    <message>
        <source>FTP Benutzer:</source>
        <translation>FTP user:</translation>
    </message>
    <message>
        <source>Hier tragen Sie Ihren Benutzernamen für den FTP-Zugriff ein (erhalten Sie von Ihrem WEB-Hoster)</source>
        <translation>Enter your FTP user name (your web host gives it to you)</translation>
    </message>
    <message>
        <source>FTP Passwort:</source>
        <translation>FTP password:</translation>
    </message>
    <message>
        <source>Hier tragen Sie das Passwort für den FTP-Zugang ein (erhalten Sie vom WEB-Hoster)</source>
        <translation>Enter your FTP password (your web host gives it to you)</translation>
    </message>
    <message>
        <source>FTP Quelle:</source>
        <translation>FTP source:</translation>
    </message>
    <message>
        <source>Hier brauchen/können Sie nichts ändern, diese Datei wird auf Ihren Webspace hochgeladen</source>
        <translation>Nothing to change here: this file is uploaded to your web space</translation>
    </message>
    <message>
        <source>FTP Ziel:</source>
        <translation>FTP target:</translation>
    </message>
    <message>
        <source>Hier geben Sie das Zielverzeichnis auf Ihrem WEB-Space an (z.B. /quilm/meineIPADRESSE/QuilmIP.txt)</source>
        <translation>Enter the target path on your web space (e.g. /quilm/myIPADDRESS/QuilmIP.txt)</translation>
    </message>
    <message>
        <source>FTP Port:</source>
        <translation>FTP port:</translation>
    </message>
    <message>
        <source>Hier tragen Sie den Port Ihres FTP-Servers ein (üblich: 21)</source>
        <translation>Enter the port of your FTP server (usually 21)</translation>
    </message>
    <message>
        <source>Hier wählen Sie, ob die Verbindung zum FTP-Server verschlüsselt wird (FTP über TLS, erhalten Sie vom WEB-Hoster)</source>
        <translation>Choose whether the connection to the FTP server is encrypted (FTP over TLS; your web host says whether it offers it)</translation>
    </message>
    <message>
        <source>FTPS (explizit)</source>
        <translation>FTPS (explicit)</translation>
    </message>
    <message>
        <source>Web-Aufruf bei Änderung der IP-Adresse</source>
        <translation>Web call when the IP address changes</translation>
    </message>
    <message>
        <source>Hier aktivieren Sie den Aufruf einer Web-Adresse bei einem Wechsel Ihrer Internet-IP-Adresse (dynamisches DNS oder Push-Nachricht)</source>
        <translation>Enables calling a web address when your Internet IP address changes (dynamic DNS or a push message)</translation>
    </message>
    <message>
        <source>Vorlage</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>Eine Vorlage füllt die Felder für einen bekannten Dienst aus; ersetzen Sie danach DEINE-DOMAIN, DEIN-TOKEN usw. durch Ihre Angaben</source>
        <translation>A template fills in the fields for a known service; then replace DEINE-DOMAIN, DEIN-TOKEN and the like with your own details</translation>
    </message>
    <message>
        <source>Eigene Adresse</source>
        <translation>Own address</translation>
    </message>
    <message>
        <source>DynDNS2-Protokoll</source>
        <translation>DynDNS2 protocol</translation>
    </message>
    <message>
        <source>DuckDNS</source>
        <translation>DuckDNS</translation>
    </message>
    <message>
        <source>dynv6</source>
        <translation>dynv6</translation>
    </message>
    <message>
        <source>ntfy</source>
        <translation>ntfy</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Die aufgerufene Adresse (http:// oder https://); {IP} steht für die neue, {ALTE_IP} für die vorherige IP-Adresse, {ZEIT} für den Zeitpunkt der Benachrichtigung, {IPV6} und {ALTE_IPV6} für die IPv6-Adressen, wenn sie überwacht werden</source>
        <translation>The address called (http:// or https://); {IP} stands for the new IP address, {ALTE_IP} for the previous one, {ZEIT} for the time of the notification, {IPV6} and {ALTE_IPV6} for the IPv6 addresses when they are watched</translation>
    </message>
    <message>
        <source>Inhalt (leer = GET, sonst POST)</source>
        <translation>Body (empty = GET, else POST)</translation>
    </message>
    <message>
        <source>Bleibt das Feld leer, wird die Adresse nur abgerufen (GET); sonst wird dieser Text gesendet (POST). Auch hier gelten {IP}, {ALTE_IP}, {ZEIT}, {IPV6} und {ALTE_IPV6}</source>
        <translation>With the field empty the address is only fetched (GET); otherwise this text is sent (POST). {IP}, {ALTE_IP}, {ZEIT}, {IPV6} and {ALTE_IPV6} work here too</translation>
    </message>
    <message>
        <source>Inhaltstyp</source>
        <translation>Content type</translation>
    </message>
    <message>
        <source>Die Art des gesendeten Inhalts; danach richtet sich, wie die Platzhalter in den Inhalt eingesetzt werden</source>
        <translation>The kind of body sent; it decides how the placeholders are put into the body</translation>
    </message>
    <message>
        <source>Benutzername für die Anmeldung beim Dienst (HTTP Basic); leer = keine Anmeldung</source>
        <translation>User name for logging in to the service (HTTP Basic); empty = no login</translation>
    </message>
    <message>
        <source>Passwort für die Anmeldung beim Dienst (HTTP Basic)</source>
        <translation>Password for logging in to the service (HTTP Basic)</translation>
    </message>
    <message>
        <source>Einstellungen speichern</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>vorgenommene Änderungen sichern</source>
        <translation>save the changes made</translation>
    </message>
    <message>
        <source>im Schlüsselbund</source>
        <translation>in the keyring</translation>
    </message>
    <message>
        <source>Die Web-Aufrufe laufen bei einer Änderung nacheinander in dieser Reihenfolge, jeder für sich</source>
        <translation>On a change the web calls run one after another in this order, each on its own</translation>
    </message>
    <message>
        <source>Hinzufügen</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Einen weiteren Web-Aufruf anlegen (bis zu 16)</source>
        <translation>Add another web call (up to 16)</translation>
    </message>
    <message>
        <source>Entfernen</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Den gewählten Web-Aufruf entfernen</source>
        <translation>Remove the chosen web call</translation>
    </message>
    <message>
        <source>Nach oben</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Den gewählten Web-Aufruf früher ausführen</source>
        <translation>Run the chosen web call earlier</translation>
    </message>
    <message>
        <source>Nach unten</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Den gewählten Web-Aufruf später ausführen</source>
        <translation>Run the chosen web call later</translation>
    </message>
    <message>
        <source>Cloudflare</source>
        <translation>Cloudflare</translation>
    </message>
    <message>
        <source>Gotify</source>
        <translation>Gotify</translation>
    </message>
    <message>
        <source>Telegram</source>
        <translation>Telegram</translation>
    </message>
    <message>
        <source>Discord</source>
        <translation>Discord</translation>
    </message>
    <message>
        <source>Slack</source>
        <translation>Slack</translation>
    </message>
    <message>
        <source>Matrix</source>
        <translation>Matrix</translation>
    </message>
    <message>
        <source>JSON-Webhook</source>
        <translation>JSON webhook</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Ein Name für diesen Aufruf, unter dem ihn das Protokoll nennt</source>
        <translation>A name for this call, by which the log names it</translation>
    </message>
    <message>
        <source>Methode</source>
        <translation>Method</translation>
    </message>
    <message>
        <source>Die HTTP-Methode; automatisch: GET ohne Inhalt, POST mit Inhalt</source>
        <translation>The HTTP method; automatic: GET without a body, POST with one</translation>
    </message>
    <message>
        <source>Kopfzeilen</source>
        <translation>Headers</translation>
    </message>
    <message>
        <source>Weitere Kopfzeilen, eine je Zeile als „Name: Wert“, z. B. Authorization: Bearer DEIN-TOKEN</source>
        <translation>Further header lines, one a line as “Name: value”, e.g. Authorization: Bearer DEIN-TOKEN</translation>
    </message>
    <message>
        <source>Jetzt testen</source>
        <translation>Test now</translation>
    </message>
    <message>
        <source>Sendet diesen Aufruf einmal mit der aktuellen Adresse und zeigt die Antwort</source>
        <translation>Sends this call once with the current address and shows the answer</translation>
    </message>
    <message>
        <source>Web-Aufruf %1</source>
        <translation>Web call %1</translation>
    </message>
    <message>
        <source>automatisch</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>Wird gesendet …</source>
        <translation>Sending…</translation>
    </message>
    <message>
        <source>Test läuft …</source>
        <translation>Testing…</translation>
    </message>
    <message>
        <source>Zwei Web-Aufrufe heißen „%1“; geben Sie jedem einen eigenen Namen.</source>
        <translation>Two web calls are named “%1”; give each one a name of its own.</translation>
    </message>
    <message>
        <source>Web-Aufruf „%1“: %2</source>
        <translation>Web call “%1”: %2</translation>
    </message>
</context>
<context>
    <name>SmtpClient</name>
    <message>
        <source>Zeitüberschreitung der Verbindung.</source>
        <translation>The connection timed out.</translation>
    </message>
    <message>
        <source>Zeitüberschreitung beim Lesen.</source>
        <translation>Timed out while reading.</translation>
    </message>
    <message>
        <source>Zeitüberschreitung beim Senden.</source>
        <translation>Timed out while sending.</translation>
    </message>
    <message>
        <source>Es ist kein SMTP-Server eingetragen.</source>
        <translation>No SMTP server has been entered.</translation>
    </message>
    <message>
        <source>Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an.</source>
        <translation>The server does not offer an encrypted connection (STARTTLS).</translation>
    </message>
    <message>
        <source>Socket-Fehler # %1: %2</source>
        <translation>Socket error # %1: %2</translation>
    </message>
    <message>
        <source>Host &quot;%1&quot; nicht gefunden.</source>
        <translation>Host &quot;%1&quot; not found.</translation>
    </message>
    <message>
        <source>Host &quot;%1&quot; nicht gefunden: die Namensauflösung ist vorübergehend gestört.</source>
        <translation>Host &quot;%1&quot; not found: name resolution is failing for the moment.</translation>
    </message>
    <message>
        <source>Host &quot;%1&quot; nicht gefunden: %2</source>
        <translation>Host &quot;%1&quot; not found: %2</translation>
    </message>
    <message>
        <source>Ungültige Antwort des Servers: %1</source>
        <translation>Invalid answer from the server: %1</translation>
    </message>
    <message>
        <source>Die Verbindung wurde vom Server geschlossen.</source>
        <translation>The server closed the connection.</translation>
    </message>
</context>
<context>
    <name>SmtpReply</name>
    <message>
        <source>Ungültige Antwort des Servers: %1</source>
        <translation>Invalid answer from the server: %1</translation>
    </message>
</context>
<context>
    <name>TlsSession</name>
    <message>
        <source>Die verschlüsselte Verbindung (TLS) zum Server konnte nicht aufgebaut werden</source>
        <translation>The encrypted connection (TLS) to the server could not be established</translation>
    </message>
    <message>
        <source>der Server beherrscht kein TLS 1.2 oder neuer (ältere Versionen sind nicht sicher).</source>
        <translation>the server does not speak TLS 1.2 or newer (older versions are not safe).</translation>
    </message>
    <message>
        <source>der Server antwortet nicht verschlüsselt.</source>
        <translation>the server does not answer encrypted.</translation>
    </message>
    <message>
        <source>der Server und das Programm haben kein gemeinsames sicheres Verfahren.</source>
        <translation>the server and the program share no secure cipher.</translation>
    </message>
    <message>
        <source>der Server hat die Verbindung während des Aufbaus geschlossen.</source>
        <translation>the server closed the connection during the handshake.</translation>
    </message>
    <message>
        <source>unbekannter TLS-Fehler.</source>
        <translation>unknown TLS error.</translation>
    </message>
    <message>
        <source>TLS-Fehler &quot;%1&quot;.</source>
        <translation>TLS error &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Das Zertifikat des Servers wurde nicht angenommen: </source>
        <translation>The server&apos;s certificate was not accepted: </translation>
    </message>
    <message>
        <source>es ist abgelaufen.</source>
        <translation>it has expired.</translation>
    </message>
    <message>
        <source>es ist noch nicht gültig.</source>
        <translation>it is not valid yet.</translation>
    </message>
    <message>
        <source>es gilt nicht für den Namen &quot;%1&quot;.</source>
        <translation>it is not valid for the name &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>es stammt von einem unbekannten Aussteller.</source>
        <translation>it comes from an unknown issuer.</translation>
    </message>
    <message>
        <source>es wurde widerrufen.</source>
        <translation>it has been revoked.</translation>
    </message>
    <message>
        <source>es ist nicht für einen Server ausgestellt.</source>
        <translation>it was not issued for a server.</translation>
    </message>
    <message>
        <source>seine Signatur ist ungültig.</source>
        <translation>its signature is not valid.</translation>
    </message>
    <message>
        <source>es ist mit einem zu schwachen Verfahren gesichert.</source>
        <translation>it is secured with too weak an algorithm.</translation>
    </message>
    <message>
        <source>Die Verbindung wurde vom Server geschlossen.</source>
        <translation>The server closed the connection.</translation>
    </message>
    <message>
        <source>Socket-Fehler # %1: %2.</source>
        <translation>Socket error # %1: %2.</translation>
    </message>
    <message>
        <source>TLS-Fehler %1.</source>
        <translation>TLS error %1.</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>einblenden</source>
        <translation>show</translation>
    </message>
    <message>
        <source>ausblenden</source>
        <translation>hide</translation>
    </message>
</context>
<context>
    <name>UpdateCheck</name>
    <message>
        <source>Für dieses Programm ist kein Update-Server bekannt.</source>
        <translation>No update server is known for this program.</translation>
    </message>
    <message>
        <source>Der Update-Server antwortet mit HTTP-Status %1.</source>
        <translation>The update server answers with HTTP status %1.</translation>
    </message>
</context>
<context>
    <name>UpdateFile</name>
    <message>
        <source>Die Update-Datei ist nicht echt: ihre Signatur fehlt oder stimmt nicht. Es wird nichts installiert.</source>
        <translation>The update file is not genuine: its signature is missing or does not match. Nothing is installed.</translation>
    </message>
    <message>
        <source>Abschnitt [%1] doppelt</source>
        <translation>section [%1] twice</translation>
    </message>
    <message>
        <source>Zeile ist kein Eintrag</source>
        <translation>line is not an entry</translation>
    </message>
    <message>
        <source>ungültiges \-Zeichen</source>
        <translation>invalid \ character</translation>
    </message>
    <message>
        <source>Eintrag doppelt</source>
        <translation>entry twice</translation>
    </message>
    <message>
        <source>Zeile %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>Version &quot;%1&quot; ist keine Versionsnummer</source>
        <translation>Version &quot;%1&quot; is not a version number</translation>
    </message>
    <message>
        <source>Date &quot;%1&quot; ist kein Datum (JJJJ-MM-TT)</source>
        <translation>Date &quot;%1&quot; is not a date (YYYY-MM-DD)</translation>
    </message>
    <message>
        <source>Size &quot;%1&quot; in [%2] ist keine Größe zwischen 1 und %3 Bytes</source>
        <translation>Size &quot;%1&quot; in [%2] is not a size between 1 and %3 bytes</translation>
    </message>
    <message>
        <source>SHA256 in [%1] ist keine SHA-256-Prüfsumme (64 Hexadezimalziffern)</source>
        <translation>SHA256 in [%1] is not a SHA-256 checksum (64 hexadecimal digits)</translation>
    </message>
    <message>
        <source>kein Abschnitt [Download ...]</source>
        <translation>no section [Download ...]</translation>
    </message>
    <message>
        <source>Abschnitt [%1] fehlt</source>
        <translation>section [%1] is missing</translation>
    </message>
    <message>
        <source>%1 fehlt in [%2]</source>
        <translation>%1 is missing in [%2]</translation>
    </message>
    <message>
        <source>Die Update-Datei ist fehlerhaft: %1.</source>
        <translation>The update file is faulty: %1.</translation>
    </message>
    <message>
        <source>Dieses Programm wurde ohne Schlüssel für Updates erstellt und nimmt keine Updates an.</source>
        <translation>This program was built without a key for updates and takes no updates.</translation>
    </message>
    <message>
        <source>Die Update-Datei ist zu groß (mehr als %1 Bytes).</source>
        <translation>The update file is too large (more than %1 bytes).</translation>
    </message>
    <message>
        <source>kein gültiger UTF-8-Text</source>
        <translation>not valid UTF-8 text</translation>
    </message>
</context>
<context>
    <name>UpdateInstall</name>
    <message>
        <source> Es wird nichts installiert.</source>
        <translation> Nothing is installed.</translation>
    </message>
    <message>
        <source>Die Programmdatei &quot;%1&quot; ist eine symbolische Verknüpfung, die nicht Ihnen gehört; ihr wird nicht gefolgt.</source>
        <translation>The program file &quot;%1&quot; is a symbolic link that you do not own; it is not followed.</translation>
    </message>
    <message>
        <source>Die Verknüpfung &quot;%1&quot; führt zu keiner Programmdatei.</source>
        <translation>The link &quot;%1&quot; leads to no program file.</translation>
    </message>
    <message>
        <source>Das Programm ist in &quot;%1&quot; installiert; diese Installation wird über die Paketverwaltung aktualisiert.</source>
        <translation>The program is installed in &quot;%1&quot;; this installation is updated through the package manager.</translation>
    </message>
    <message>
        <source>Der Programmordner &quot;%1&quot; ist nicht beschreibbar (%2). Ein systemweit installiertes Programm wird über die Paketverwaltung aktualisiert.</source>
        <translation>The program folder &quot;%1&quot; cannot be written (%2). A program installed system-wide is updated through the package manager.</translation>
    </message>
    <message>
        <source>Die Update-Datei nennt keine gültige Download-Adresse.</source>
        <translation>The update file names no valid download address.</translation>
    </message>
    <message>
        <source>Der Download wurde abgebrochen.</source>
        <translation>The download was cancelled.</translation>
    </message>
    <message>
        <source>Der Server liefert die Datei nicht (HTTP-Status %1).</source>
        <translation>The server does not deliver the file (HTTP status %1).</translation>
    </message>
    <message>
        <source>Die heruntergeladene Datei hat %1 statt %2 Bytes.</source>
        <translation>The downloaded file has %1 bytes instead of %2.</translation>
    </message>
    <message>
        <source>Die Prüfsumme (SHA-256) der heruntergeladenen Datei stimmt nicht.</source>
        <translation>The checksum (SHA-256) of the downloaded file does not match.</translation>
    </message>
    <message>
        <source>Das bisherige Programm kann nicht als &quot;%1&quot; aufbewahrt werden.</source>
        <translation>The current program cannot be kept as &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Das neue Programm kann nicht nach &quot;%1&quot; geschrieben werden (%2).</source>
        <translation>The new program cannot be written to &quot;%1&quot; (%2).</translation>
    </message>
</context>
<context>
    <name>UpdateInstaller</name>
    <message>
        <source>Das Update wurde abgebrochen. Es wird nichts installiert.</source>
        <translation>The update was cancelled. Nothing is installed.</translation>
    </message>
    <message>
        <source>Das neue Programm wird bereits installiert; das lässt sich nicht mehr abbrechen. Bitte warten Sie, bis die Installation fertig ist.</source>
        <translation>The new program is being installed already; that can no longer be cancelled. Please wait until the installation has finished.</translation>
    </message>
</context>
<context>
    <name>UpdateWizard</name>
    <message>
        <source>Versionsprüfung starten</source>
        <translation>Start the version check</translation>
    </message>
    <message>
        <source>Neue Version gefunden</source>
        <translation>New version found</translation>
    </message>
    <message>
        <source>Neue Version</source>
        <translation>New version</translation>
    </message>
    <message>
        <source>Keine neue Version vorhanden.</source>
        <translation>No new version available.</translation>
    </message>
    <message>
        <source>Neue Version vorhanden.</source>
        <translation>A new version is available.</translation>
    </message>
    <message>
        <source>Aktuelle Version</source>
        <translation>Current version</translation>
    </message>
    <message>
        <source>Keine Dateien auf dem Server vorhanden</source>
        <translation>No files on the server</translation>
    </message>
    <message>
        <source>kein update vorhanden auf Server ...</source>
        <translation>no update on the server ...</translation>
    </message>
    <message>
        <source>Konnte kein Anschluß am Update Server machen oder</source>
        <translation>Could not connect to the update server, or</translation>
    </message>
    <message>
        <source>Neues im Update</source>
        <translation>What&apos;s new in the update</translation>
    </message>
    <message>
        <source>Lizenzvereinbarung</source>
        <translation>License agreement</translation>
    </message>
    <message>
        <source>Ich nehme an</source>
        <translation>I accept</translation>
    </message>
    <message>
        <source>Ich nehme nicht an</source>
        <translation>I do not accept</translation>
    </message>
    <message>
        <source>Bestandteile des Updates</source>
        <translation>Parts of the update</translation>
    </message>
    <message>
        <source>Lade neue Programmversion herunter</source>
        <translation>Downloading the new program version</translation>
    </message>
    <message>
        <source>Download Datei</source>
        <translation>Downloading file</translation>
    </message>
    <message>
        <source>Update-Fortschritt</source>
        <translation>Update progress</translation>
    </message>
    <message>
        <source>Update komplett ...</source>
        <translation>Update complete ...</translation>
    </message>
    <message>
        <source>Neustart der Anwendung erforderlich</source>
        <translation>The program needs to restart</translation>
    </message>
    <message>
        <source>Failed to download updates</source>
        <translation>Failed to download updates</translation>
    </message>
    <message>
        <source>Folgende</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Verlassen</source>
        <translation>Finish</translation>
    </message>
    <message>
        <source>Neustart</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>
%1: %2
%3: %4 vom %5</source>
        <translation>
%1: %2
%3: %4 of %5</translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <translation>yyyy-MM-dd</translation>
    </message>
</context>
<context>
    <name>UserDatabase</name>
    <message>
        <source>Die Datei ist von einem anderen Programm gesperrt.</source>
        <translation>The file is locked by another program.</translation>
    </message>
    <message>
        <source>Die Datei ist schreibgeschützt.</source>
        <translation>The file is read-only.</translation>
    </message>
    <message>
        <source>Ein-/Ausgabefehler.</source>
        <translation>Input/output error.</translation>
    </message>
    <message>
        <source>Der Datenträger ist voll.</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>Die Datei kann nicht geöffnet werden.</source>
        <translation>The file cannot be opened.</translation>
    </message>
    <message>
        <source>SQLite-Fehler %1: %2</source>
        <translation>SQLite error %1: %2</translation>
    </message>
    <message>
        <source>Datei &quot;%1&quot; wird nicht geöffnet. %2</source>
        <translation>File &quot;%1&quot; is not opened. %2</translation>
    </message>
    <message>
        <source>Die Datei %1 ist keine QuilmIP-Datenbank und bleibt unverändert. Absendername und Kundenlogin bleiben leer.</source>
        <translation>The file %1 is not a QuilmIP database and is left unchanged. The sender name and customer login stay empty.</translation>
    </message>
    <message>
        <source>Die Tabelle SYSDAT in %1 kann nicht geöffnet werden. %2</source>
        <translation>The table SYSDAT in %1 cannot be opened. %2</translation>
    </message>
    <message>
        <source>Der Benutzerdatensatz in %1 kann nicht gespeichert werden. %2</source>
        <translation>The user record in %1 cannot be saved. %2</translation>
    </message>
</context>
<context>
    <name>VersionControl</name>
    <message>
        <source>Programmversion wird geprüft …</source>
        <translation>Checking the program version…</translation>
    </message>
    <message>
        <source>Neue Programmversion verfügbar</source>
        <translation>New program version available</translation>
    </message>
    <message>
        <source>Programmversion ist aktuell</source>
        <translation>Program version is up to date</translation>
    </message>
    <message>
        <source>Ihre Programmversion ist aktuell</source>
        <translation>Your program version is up to date</translation>
    </message>
    <message>
        <source>QuilmIP: Neue Programmversion verfügbar; der Update-Assistent braucht eine Anzeige.</source>
        <translation>QuilmIP: a new program version is available; the update wizard needs a display.</translation>
    </message>
</context>
<context>
    <name>WebCall</name>
    <message>
        <source>Benutzername oder Passwort werden nicht angenommen (badauth).</source>
        <translation>The user name or password is not accepted (badauth).</translation>
    </message>
    <message>
        <source>Die Funktion steht nur zahlenden Kunden des Anbieters zur Verfügung (!donator).</source>
        <translation>The feature is only for the provider&apos;s paying customers (!donator).</translation>
    </message>
    <message>
        <source>Der Hostname ist kein vollständiger Domainname (notfqdn).</source>
        <translation>The host name is not a fully qualified domain name (notfqdn).</translation>
    </message>
    <message>
        <source>Den Hostnamen gibt es in diesem Konto nicht (nohost).</source>
        <translation>The host name does not exist in this account (nohost).</translation>
    </message>
    <message>
        <source>Zu viele Hostnamen in einer Anfrage (numhost).</source>
        <translation>Too many host names in one request (numhost).</translation>
    </message>
    <message>
        <source>Der Hostname ist wegen Missbrauchs gesperrt (abuse).</source>
        <translation>The host name is blocked for abuse (abuse).</translation>
    </message>
    <message>
        <source>Der Anbieter lehnt dieses Programm ab (badagent).</source>
        <translation>The provider refuses this program (badagent).</translation>
    </message>
    <message>
        <source>Fehler im DNS-System des Anbieters (dnserr).</source>
        <translation>Error in the provider&apos;s DNS system (dnserr).</translation>
    </message>
    <message>
        <source>Störung beim Anbieter (911).</source>
        <translation>Trouble at the provider (911).</translation>
    </message>
    <message>
        <source>Unerwartete Antwort des Servers (weder „good“ noch „nochg“).</source>
        <translation>Unexpected answer from the server (neither “good” nor “nochg”).</translation>
    </message>
    <message>
        <source>Der Server antwortet mit dem HTTP-Status %1.</source>
        <translation>The server answers with HTTP status %1.</translation>
    </message>
    <message>
        <source>DuckDNS antwortet mit KO: Domain oder Token stimmen nicht.</source>
        <translation>DuckDNS answers KO: the domain or the token is wrong.</translation>
    </message>
    <message>
        <source>Die Kopfzeile %1 enthält ein Steuerzeichen.</source>
        <translation>Header line %1 contains a control character.</translation>
    </message>
    <message>
        <source>Die Kopfzeile %1 hat keinen Doppelpunkt; erwartet wird „Name: Wert“.</source>
        <translation>Header line %1 has no colon; “Name: value” is expected.</translation>
    </message>
    <message>
        <source>Die Kopfzeile %1 hat keinen gültigen Namen vor dem Doppelpunkt.</source>
        <translation>Header line %1 has no valid name before the colon.</translation>
    </message>
    <message>
        <source>Die Kopfzeile „%1“ setzt das Programm selbst; bitte entfernen Sie Zeile %2.</source>
        <translation>The program sets the header “%1” itself; please remove line %2.</translation>
    </message>
    <message>
        <source>Cloudflare meldet: %1</source>
        <translation>Cloudflare reports: %1</translation>
    </message>
    <message>
        <source>Einen DNS-Eintrag dieses Namens und Typs gibt es in der Zone nicht; der Aufruf legt keinen an.</source>
        <translation>The zone has no DNS record of this name and type; the call does not create one.</translation>
    </message>
    <message>
        <source>Es gibt %1 DNS-Einträge dieses Namens und Typs; welcher gemeint ist, bleibt offen.</source>
        <translation>There are %1 DNS records of this name and type; which one is meant is unclear.</translation>
    </message>
    <message>
        <source>Unerwartete Antwort von Cloudflare.</source>
        <translation>Unexpected answer from Cloudflare.</translation>
    </message>
</context>
<context>
    <name>WebCallChannel</name>
    <message>
        <source>verweigert, dieser Testaufbau ruft nur 127.0.0.1 und ::1 auf.</source>
        <translation>refused; this test build calls only 127.0.0.1 and ::1.</translation>
    </message>
    <message>
        <source>Der Wert für %1 ist keine IP-Adresse; der Aufruf unterbleibt.</source>
        <translation>The value for %1 is not an IP address; the call is not made.</translation>
    </message>
    <message>
        <source>ausgesetzt. </source>
        <translation>suspended. </translation>
    </message>
    <message>
        <source>Web-Aufruf</source>
        <translation>Web call</translation>
    </message>
    <message>
        <source>Web-Aufruf %1</source>
        <translation>Web call %1</translation>
    </message>
    <message>
        <source>%1 an %2: %3</source>
        <translation>%1 to %2: %3</translation>
    </message>
    <message>
        <source>Die Adresse des Web-Aufrufs%1 muss mit http:// oder https:// und einem Hostnamen beginnen.</source>
        <translation>The address of the web call%1 must begin with http:// or https:// and a host name.</translation>
    </message>
    <message>
        <source> „%1“</source>
        <translation> “%1”</translation>
    </message>
    <message>
        <source>Adresse</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Kopfzeilen</source>
        <translation>Headers</translation>
    </message>
    <message>
        <source>Im Feld „%1“ steht noch „%2“ aus der Vorlage; der Aufruf unterbleibt.</source>
        <translation>The field “%1” still holds “%2” from the template; the call is not made.</translation>
    </message>
    <message>
        <source>Die Methode „%1“ kennt der Web-Aufruf nicht.</source>
        <translation>The web call does not know the method “%1”.</translation>
    </message>
</context>
<context>
    <name>WebCallHold</name>
    <message>
        <source> Kein automatischer Aufruf mehr, bis die Einstellungen des Web-Aufrufs geändert werden oder „jetzt benachrichtigen“ gewählt wird.</source>
        <translation> No more automatic calls until the web call&apos;s settings are changed or “notify now” is chosen.</translation>
    </message>
    <message>
        <source> Nächster automatischer Aufruf frühestens um %1.</source>
        <translation> Next automatic call at %1 at the earliest.</translation>
    </message>
    <message>
        <source>QuilmIP: Die Sperre des Web-Aufrufs in %1 lässt sich nicht ändern: %2</source>
        <translation>QuilmIP: the web call&apos;s hold in %1 cannot be changed: %2</translation>
    </message>
</context>
<context>
    <name>WebLinks</name>
    <message>
        <source>QuilmIP: kein Programm zum Öffnen von Webseiten gefunden (%1)</source>
        <translation>QuilmIP: no program found to open web pages (%1)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>QuilmIP: keine Anzeige gefunden, das Programm läuft ohne Fenster (offscreen) weiter.</source>
        <translation>QuilmIP: no display found; the program goes on running without a window (offscreen).</translation>
    </message>
    <message>
        <source>QuilmIP prüft die öffentliche IP-Adresse des Rechners, führt ein Logbuch und meldet jede Änderung per FTP, E-Mail und Web-Aufruf. Ohne Desktop: quilmipd.</source>
        <translation>QuilmIP checks the computer&apos;s public IP address, keeps a log book and reports every change by FTP, e-mail and web call. Without a desktop: quilmipd.</translation>
    </message>
    <message>
        <source>QuilmIP läuft bereits als Dienst (quilmipd). Das Fenster öffnet sich erst, wenn der Dienst beendet ist (systemctl --user stop quilmip).</source>
        <translation>QuilmIP is already running as a service (quilmipd). The window opens only once the service has ended (systemctl --user stop quilmip).</translation>
    </message>
    <message>
        <source>Das Programm wird bereits ausgeführt</source>
        <translation>The program is already running</translation>
    </message>
    <message>
        <source>QuilmIP: Der Wayland-Compositor lässt das Fenster nicht nach vorn; es ist über das Tray-Symbol oder die Taskleiste erreichbar.</source>
        <translation>QuilmIP: the Wayland compositor does not let the window come to the front; it can be reached through the tray icon or the taskbar.</translation>
    </message>
</context>
</TS>

#!/usr/bin/env python3
"""Fails when a German text in src/ reaches a person without passing through tr().

lupdate names the texts that are translatable; every other string literal of the sources that
reads as German must be one of the file formats listed below (the log book, the e-mail's fixed
text, the settings keys), which stay German whatever the language.

Usage: check-translatable.py LUPDATE SOURCE_DIR
"""
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# German whatever the language, by file (relative to src/): what they hold is a file format, a
# name or a developer's diagnostic.
FILE_FORMATS = {
    "log/logphrases.h": None,  # the log book's phrases, all of them
    # The German system's error texts; an English run takes the C library's own.
    "core/fileio.cpp": None,
    "log/history.cpp": ["Adresse;von;bis;Sekunden\r\n"],  # the CSV export's header
    "notify/mailmessage.cpp": [" Neue IP Adresse: ", " IPv6-Adresse: ", "IP-Adresse: "],  # the e-mail
    "notify/webcall.cpp": ["Neue IP-Adresse: {IP} (vorher {ALTE_IP})"],  # the message sent
    "notify/pendingnotice.cpp": None,  # keys of QuilmIP-Benachrichtigung.ini
    "notify/webcallhold.cpp": ["salz", "aufruf", "bis", "grund"],  # keys of the hold file
    "notify/notificationrun.cpp": [  # where a discarded error came from, for developers
        "Benachrichtigung nach der laufenden", "offene Benachrichtigung"],
    "session/session.cpp": [
        "periodische Prüfung", "offene Benachrichtigung beim Beenden",
        "Einstellungen beim Beenden", "Logbuch beim Beenden",
        "QuilmIP-Benachrichtigung.ini", "QuilmIP-Verlauf.cache"],
    "session/session.h": ["QuilmIP-Verlauf.cache"],
    "store/keyring.cpp": None,  # settings keys
    "store/settings.cpp": None,  # settings keys; its messages are checked through lupdate
    "store/settings.h": None,
    "store/userdatabase.cpp": None,  # the database's column names
    "service/settingscommands.cpp": None,  # settings keys; its messages go through lupdate
    "ui/historypage.cpp": None,  # the span buttons' object names
    "ui/mainwindow.cpp": None,  # the actions' object names
    "ui/settingspage.cpp": None,  # settings keys
    "ui/weblinks.cpp": ["/Produkte/spezialloesungen/QuilmIP.html"],  # the maker's page
    "ui/trayicon.cpp": ["ein1", "ausblenden1", "Beenden1"],  # the menu's object names
}

GERMAN_WORDS = {
    "der", "die", "das", "den", "dem", "des", "nicht", "ist", "kann", "wird", "werden", "kein",
    "keine", "und", "oder", "mit", "bei", "für", "von", "zum", "zur", "ein", "eine", "Datei",
    "Fehler", "bitte", "Sie", "Ihre", "Ihr", "jetzt", "gefunden", "Verbindung", "Einstellung",
    "Einstellungen", "Programm", "Adresse", "läuft", "Passwort", "Benutzer", "Hinweis",
    "vom", "Zuletzt", "einblenden", "ausblenden", "beenden", "speichern", "abbrechen", "Neustart", "Verlauf",
}
GERMAN_LETTERS = re.compile("[äöüÄÖÜß„]")
LITERAL = re.compile(r'(?:u8|u|U|L)?"((?:[^"\\\n]|\\.)*)"')


def unescape(text):
    def one(match):
        escaped = match.group(1)
        if escaped.startswith("u"):
            return chr(int(escaped[1:], 16))
        return {"n": "\n", "r": "\r", "t": "\t"}.get(escaped, escaped)
    return re.sub(r"\\(u[0-9a-fA-F]{4}|.)", one, text)


def literals(path):
    """The string literals of a file, adjacent ones joined, with the line each begins on."""
    text = path.read_text(encoding="utf-8")
    # Comments and includes hold no text a person reads.
    text = re.sub(r"//[^\n]*|/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text,
                  flags=re.S)
    text = re.sub(r"^#include[^\n]*", "", text, flags=re.M)
    joined, start, end = None, 0, -1
    for match in LITERAL.finditer(text):
        if joined is not None and text[end:match.start()].strip() == "":
            joined += unescape(match.group(1))
        else:
            if joined is not None:
                yield text.count("\n", 0, start) + 1, joined
            joined, start = unescape(match.group(1)), match.start()
        end = match.end()
    if joined is not None:
        yield text.count("\n", 0, start) + 1, joined


# Endings no English word of that length has.
GERMAN_ENDINGS = re.compile(r"(?:ung|ungen|keit|lich|isch|igt|chsel)$")


def reads_german(text):
    words = re.findall(r"[A-Za-zäöüß]+", text)
    return bool(GERMAN_LETTERS.search(text)) or any(
        word in GERMAN_WORDS or (len(word) >= 6 and GERMAN_ENDINGS.search(word))
        for word in words)


def translatable(lupdate, source_dir):
    with tempfile.TemporaryDirectory() as folder:
        ts = pathlib.Path(folder) / "all.ts"
        subprocess.run([lupdate, "-silent", "-locations", "none", "-extensions", "cpp,h,ui",
                        str(source_dir), "-ts", str(ts)], check=True)
        return {message.findtext("source") for message in ET.parse(ts).iter("message")}


def main():
    lupdate, source_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    known = translatable(lupdate, source_dir)
    faults = []
    for path in sorted(source_dir.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        name = path.relative_to(source_dir).as_posix()
        allowed = FILE_FORMATS.get(name, [])
        if allowed is None:
            continue
        for line, text in literals(path):
            if reads_german(text) and text not in known and text not in allowed:
                faults.append(f"src/{name}:{line}: {text!r}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} German text(s) outside tr(); wrap them in tr() or "
              "QCoreApplication::translate, or name the file format in "
              "scripts/check-translatable.py")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

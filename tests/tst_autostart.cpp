/*
 * Tests the autostart entry kept under a temporary XDG_CONFIG_HOME. It covers the free functions
 * that build the Exec value and that write, remove and read the entry, and the window's autostart
 * check box that uses them. initTestCase points the config home at the temporary folder once and
 * checks that the entry path is derived from it. init deletes the autostart folder before each
 * case, so every case starts with no entry. The remaining cases write entries, links or blocking
 * files by hand and compare what the box, isAutostartEnabled, the validator or standard error
 * report.
 */
#include "support/stderrcapture.h"
#include "support/testfiles.h"
#include "support/windowfixture.h"
#include "ui/autostart.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The Exec key as the entry file holds it.
QString execLine(const QString &entryPath)
{
    const QStringList lines = QString::fromUtf8(readBytes(entryPath)).split(u'\n');
    const QStringList exec = lines.filter(QRegularExpression(QStringLiteral("^Exec=")));
    // mid(5) drops the five characters of "Exec=". With zero or several Exec lines, in any group,
    // the result reads like "2 Exec lines", which matches no expected value, so the comparison
    // fails and shows the count.
    return exec.size() == 1 ? exec.first().mid(5)
                            : QStringLiteral("%1 Exec lines").arg(exec.size());
}

// desktop-file-validate's complaints, empty when the entry is valid.
QString validationErrors(const QString &entryPath)
{
    // When the validator is missing the check passes locally but fails where CI is "true", so a CI
    // run cannot skip validation without anyone noticing.
    const QString validator =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return qEnvironmentVariable("CI") == QStringLiteral("true")
                   ? QStringLiteral("desktop-file-validate is missing")
                   : QString();
    QProcess process;
    process.start(validator, {entryPath});
    // Waits up to 30 seconds. A nonzero exit code returns stdout followed by stderr as the
    // message.
    process.waitForFinished(30000);
    return process.exitCode() == 0 ? QString()
                                   : QString::fromUtf8(process.readAllStandardOutput() +
                                                       process.readAllStandardError());
}
} // namespace

// XDG Autostart: the entry in $XDG_CONFIG_HOME/autostart is the only record of the choice.
class TestAutostart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void entryPointsAtProgram_data();
    void entryPointsAtProgram();
    void boxWritesRemovesAndReadsEntry();
    void boxShowsEntryMadeElsewhere_data();
    void boxShowsEntryMadeElsewhere();
    void onlyAnEnabledEntryOfThisProgramCounts_data();
    void onlyAnEnabledEntryOfThisProgramCounts();
    void linkInTheEntrysPlaceIsReplaced();
    void unwritableFolderIsReported();

private:
    // The folder set as XDG_CONFIG_HOME for the whole run. It lives as long as the test object, so
    // every case shares it and init must clear the autostart folder between cases.
    QTemporaryDir m_config;
    // Full entry path, filled once by initTestCase and passed to setAutostart and
    // isAutostartEnabled by the cases.
    QString m_entry;
};

void TestAutostart::initTestCase()
{
    // Set before autostartEntryPath is first called. The comparison two lines below shows that the
    // path follows this variable and ends in autostart/quilmip.desktop.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    m_entry = m_config.filePath(QStringLiteral("autostart/quilmip.desktop"));
    QCOMPARE(autostartEntryPath(), m_entry);
}

void TestAutostart::init()
{
    // Removes the whole folder, not just the entry, so entries and links written by an earlier
    // case are gone.
    QDir(m_config.filePath(QStringLiteral("autostart"))).removeRecursively();
}

void TestAutostart::entryPointsAtProgram_data()
{
    // program is the executable path given to desktopEntryExec; exec is the value expected after
    // "Exec=" in the file.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/usr/bin/quilmip"
                           << "/usr/bin/quilmip";
    // A path with a blank is wrapped in double quotes, while a plain path stays unquoted.
    QTest::newRow("blank") << "/home/anna/Meine Programme/quilmip"
                           << "\"/home/anna/Meine Programme/quilmip\"";
    // Inside quotes ", `, $ and \ get a backslash, which the string value then doubles.
    QTest::newRow("shell characters") << "/opt/a$b\"c`d\\e/quilmip"
                                      << "\"/opt/a\\\\$b\\\\\"c\\\\`d\\\\\\\\e/quilmip\"";
    // The percent sign is doubled so the desktop's field-code expansion sees a literal percent:
    // /opt/100%/quilmip becomes /opt/100%%/quilmip.
    QTest::newRow("percent sign") << "/opt/100%/quilmip"
                                  << "/opt/100%%/quilmip";
    // Non-ASCII letters need neither quotes nor escapes and are written as UTF-8 unchanged.
    QTest::newRow("umlauts") << "/home/jörg/quilmip"
                             << "/home/jörg/quilmip";
}

void TestAutostart::entryPointsAtProgram()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    // The pure builder is checked first and the written file second, so a mismatch shows which
    // side differs.
    QCOMPARE(desktopEntryExec(program), exec);
    setAutostart(m_entry, true, program);
    QVERIFY(isAutostartEnabled(m_entry, program)); // the Exec key reads back as the program
    QCOMPARE(execLine(m_entry), exec);
    const QString errors = validationErrors(m_entry);
    // A failed validation prints the validator's own output as the test message.
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    setAutostart(m_entry, false, program);
    // Turning autostart off deletes the file rather than marking it hidden.
    QVERIFY(!QFile::exists(m_entry));
    setAutostart(m_entry, false, program); // already gone: nothing to do
}

void TestAutostart::boxWritesRemovesAndReadsEntry()
{
    // Each call to start builds a fresh window, which reads the autostart state anew from the
    // entry file.
    WindowFixture p;
    p.start();
    auto *box = p.field<QCheckBox>("chkAutostart");
    // init removed the entry, so the box starts unchecked.
    QVERIFY(!box->isChecked());

    // click emits clicked as a user's click would, so the handler writes the entry, whose Exec
    // must equal desktopEntryExec of this test binary.
    box->click();
    QVERIFY(box->isChecked());
    QCOMPARE(execLine(m_entry), desktopEntryExec(QCoreApplication::applicationFilePath()));
    p.window->close();
    // Not a setting: the settings file never mentions it.
    QVERIFY(!readBytes(p.dataPath() + QStringLiteral("QuilmIP.INI")).contains("utostart"));

    // The second window can learn the state only from the entry file, since the settings file
    // holds no trace of it; searching for "utostart" matches both capitalisations.
    p.start();
    box = p.field<QCheckBox>("chkAutostart");
    QVERIFY(box->isChecked());
    box->click();
    QVERIFY(!box->isChecked());
    // Unchecking deletes the file; the third window then shows the box off.
    QVERIFY(!QFile::exists(m_entry));
    p.start();
    QVERIFY(!p.field<QCheckBox>("chkAutostart")->isChecked());
}

void TestAutostart::boxShowsEntryMadeElsewhere_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("checked");
    // The entry exists but its Exec names a different executable than this test binary, so the box
    // stays unchecked.
    QTest::newRow("another program's path")
        << QByteArray("[Desktop Entry]\nType=Application\nName=QuilmIP\nExec=/opt/q/quilmip\n")
        << false;
    // Built from desktopEntryExec of the running binary, the same text the box writes, so the
    // entry counts as this program's.
    QTest::newRow("this program")
        << "[Desktop Entry]\nType=Application\nName=QuilmIP\nExec=" +
               desktopEntryExec(QCoreApplication::applicationFilePath()).toUtf8() + "\n"
        << true;
    QTest::newRow("switched off by the desktop")
        << QByteArray("[Desktop Entry]\nType=Application\nName=QuilmIP\nExec=quilmip\n"
                      "Hidden=true\n")
        << false;
}

void TestAutostart::boxShowsEntryMadeElsewhere()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, checked);
    // init removed the folder, so it is created again before the entry is written by hand.
    QVERIFY(QDir().mkpath(QFileInfo(m_entry).path()));
    writeBytes(m_entry, entry);
    WindowFixture p;
    p.start();
    // The box state is read from the file when the window starts.
    QCOMPARE(p.field<QCheckBox>("chkAutostart")->isChecked(), checked);
}

void TestAutostart::onlyAnEnabledEntryOfThisProgramCounts_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("programOnPath"); // else the PATH holds no program at all
    // enabled is what isAutostartEnabled must return for this row.
    QTest::addColumn<bool>("enabled");

    // A minimal [Desktop Entry] group; rows append keys or further groups to it.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=QuilmIP\n";
    const QByteArray exec = desktopEntryExec(QCoreApplication::applicationFilePath()).toUtf8();
    // Only the file name of the test binary, which counts only when a PATH lookup finds this
    // binary.
    const QByteArray name = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    QTest::newRow("as the box writes it") << head + "Exec=" + exec + "\n" << false << true;
    // Arguments and a field code after the program do not stop the entry from counting; the
    // "another program" row shows that only the leading word is matched.
    QTest::newRow("with arguments") << head + "Exec=" + exec + " --minimized %U\n" << false << true;
    // Blanks around the equals sign are allowed in key files and still match.
    QTest::newRow("blanks around the equals sign") << head + "Exec = " + exec + "\n"
                                                   << false << true;
    QTest::newRow("name on the PATH") << head + "Exec=" + name + "\n" << true << true;
    // With PATH set to a missing folder the bare name resolves nowhere, so the same entry does not
    // count.
    QTest::newRow("name not on the PATH") << head + "Exec=" + name + "\n" << false << false;
    // The program appears only as an argument of /bin/sh, so the entry belongs to another program.
    QTest::newRow("another program") << head + "Exec=/bin/sh -c " + exec + "\n" << false << false;
    QTest::newRow("no Exec key") << head << false << false;
    // Only Exec in the [Desktop Entry] group counts; an Exec under an action group is ignored.
    QTest::newRow("Exec of another group") << head + "[Desktop Action neu]\nExec=" + exec + "\n"
                                           << false << false;
    QTest::newRow("hidden") << head + "Exec=" + exec + "\nHidden=true\n" << false << false;
    QTest::newRow("hidden, with blanks") << head + "Exec=" + exec + "\nHidden = true\n"
                                         << false << false;
    // Hidden in another group does not switch the entry off.
    QTest::newRow("hidden in another group")
        << head + "Exec=" + exec + "\n[Desktop Action neu]\nHidden=true\n"
        << false << true;
    // The X-GNOME-Autostart-enabled key set to false switches the entry off, and the next row
    // shows that true leaves it on.
    QTest::newRow("switched off by GNOME")
        << head + "Exec=" + exec + "\nX-GNOME-Autostart-enabled=false\n"
        << false << false;
    QTest::newRow("switched on by GNOME")
        << head + "Exec=" + exec + "\nX-GNOME-Autostart-enabled=true\n"
        << false << true;
}

// The box shows "an" only where the session will start this very program at login.
void TestAutostart::onlyAnEnabledEntryOfThisProgramCounts()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, programOnPath);
    QFETCH(bool, enabled);
    QVERIFY(QDir().mkpath(QFileInfo(m_entry).path()));
    // Written raw, so the odd forms reach the reader exactly as given.
    writeBytes(m_entry, entry);

    const QByteArray path = qgetenv("PATH");
    // The binary's own folder makes its file name resolvable; "/nonexistent" leaves nothing to
    // find.
    qputenv("PATH", programOnPath ? QFile::encodeName(QCoreApplication::applicationDirPath())
                                  : QByteArray("/nonexistent"));
    const bool shown = isAutostartEnabled(m_entry, QCoreApplication::applicationFilePath());
    // PATH is restored before QCOMPARE, because a failing QCOMPARE returns from the function and
    // would leave the changed PATH for the following rows.
    qputenv("PATH", path);
    QCOMPARE(shown, enabled);
}

// A link there, even the user's own, may lead anywhere (~/.bashrc): turning autostart on puts
// the entry in the link's place and leaves its target alone.
void TestAutostart::linkInTheEntrysPlaceIsReplaced()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_entry).path()));
    const QString target = m_config.filePath(QStringLiteral("bashrc"));
    writeBytes(target, "export PATH=/usr/bin\n");
    // The entry's place now holds a link to a file outside the autostart folder, whose bytes are
    // checked afterwards.
    QVERIFY(QFile::link(target, m_entry));

    setAutostart(m_entry, true, QStringLiteral("/usr/bin/quilmip"));
    // The target keeps its exact bytes, so the write did not go through the link.
    QCOMPARE(readBytes(target), QByteArray("export PATH=/usr/bin\n"));
    QVERIFY(!QFileInfo(m_entry).isSymLink());
    QCOMPARE(execLine(m_entry), QStringLiteral("/usr/bin/quilmip"));

    // Removing the entry deletes only the file in the entry's place; the former target stays
    // untouched.
    setAutostart(m_entry, false, QStringLiteral("/usr/bin/quilmip"));
    QVERIFY(!QFileInfo::exists(m_entry));
    QCOMPARE(readBytes(target), QByteArray("export PATH=/usr/bin\n"));
}

void TestAutostart::unwritableFolderIsReported()
{
    // A file where the folder should be stops root as well.
    writeBytes(m_config.filePath(QStringLiteral("autostart")), "kein Ordner");
    // A regular file named autostart, written above, makes the folder impossible to create.
    WindowFixture p;
    p.start();
    auto *box = p.field<QCheckBox>("chkAutostart");
    // The capture starts just before the click, so only messages from this write are searched.
    StandardErrorCapture errors;
    box->click();
    // A failed write leaves the box unchecked.
    QVERIFY(!box->isChecked());
    // The message names the entry path in quotes; on a mismatch the whole captured text is
    // printed.
    QVERIFY2(errors.text().contains(QStringLiteral("QuilmIP: Fehler: Der Autostart-Eintrag \"") +
                                    m_entry + QStringLiteral("\" kann nicht geschrieben werden.")),
             qPrintable(errors.text()));
    // Deletes the blocking file so later cases can create the folder again.
    QFile::remove(m_config.filePath(QStringLiteral("autostart")));
}

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"

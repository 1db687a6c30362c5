#pragma once

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QString>
#include <memory>

namespace Ui {
class Programminfo;
}

// What the dialog tells about the program; the system's values are read at each show.
struct ProgramFacts
{
    QString fileVersion;
    QString copyright;
    QString appPath;     // with its trailing separator
    QString programFile; // its modification time is the version date
};

// The program's own facts: the version record and the running program file.
ProgramFacts runningProgramFacts(const QString &appPath);

// The version date as the dialog shows it: "DD.MM.YYYY hh:mm:ss", the colons being the
// locale's time separator.
QString versionDateText(const QDateTime &modified);

// Programminfo: version, folders, computer and system, the program icon and the maker's
// contact details. Takes the main window's size and stands centred over it.
class Programminfo : public QDialog
{
    Q_OBJECT

public:
    Programminfo(ProgramFacts facts, QWidget *mainWindow);
    ~Programminfo() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void AdvMetroFormCreate();
    void FormShow();
    void showPath();

    std::unique_ptr<Ui::Programminfo> ui;
    ProgramFacts m_facts;
    QWidget *m_mainWindow;
    int m_pathLineHeight = 0;
    QHash<QWidget *, int> m_designTops; // what stands below the path, at its place in the form
};

// ActProgramminfoExecute: a fresh dialog, shown modally, then destroyed.
void showProgramminfo(const ProgramFacts &facts, QWidget *mainWindow);

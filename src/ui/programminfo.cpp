#include "ui/programminfo.h"

#include "core/buildconfig.h"
#include "ui/artwork.h"
#include "ui/errordisplay.h"
#include "ui/weblinks.h"
#include "ui_programminfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>

namespace {
QString contactHtml()
{
    const QString site = webSiteAddress();
    return QCoreApplication::translate(
               "Programminfo",
               "<div style=\"font-family: Tahoma; font-size: 13px;\">"
               "<p><b style=\"color: #00008b;\">QUILM Software</b><br>"
               "Musterstraße 1<br>12345 Musterstadt</p>"
               "<p><b>Service und Support</b><br>"
               "E-Mail: <a href=\"mailto:support@quilm.example\">support@quilm.example</a><br>"
               "Telefon (Mo–Fr 9–17 Uhr): 0000 123456-0<br>"
               "Telefax: 0000 123456-9<br>"
               "Internet: <a href=\"%1\">%1</a></p></div>")
        .arg(site.toHtmlEscaped());
}

// The captions stand at fixed places; where the font at hand is wider than the one they were
// laid out for, a caption gets smaller rather than cut off.
void fitCaption(QLabel *caption)
{
    QFont font = caption->font();
    while (font.pixelSize() > 8 &&
           QFontMetrics(font).horizontalAdvance(caption->text()) > caption->width()) {
        font.setPixelSize(font.pixelSize() - 1);
        caption->setFont(font);
    }
}

QChar timeSeparator()
{
    const QString sample = QLocale::system().toString(QTime(11, 22, 33), QLocale::LongFormat);
    const qsizetype at = sample.indexOf(QStringLiteral("11"));
    if (at >= 0 && at + 2 < sample.size() && !sample[at + 2].isDigit())
        return sample[at + 2];
    return QLatin1Char(':');
}
} // namespace

ProgramFacts runningProgramFacts(const QString &appPath)
{
    return {QLatin1String(BuildConfig::fileVersion), QString::fromUtf8(BuildConfig::legalCopyright),
            appPath, QCoreApplication::applicationFilePath()};
}

QString versionDateText(const QDateTime &modified)
{
    const QString colon = timeSeparator();
    return modified.toString(QStringLiteral("dd.MM.yyyy HH'%1'mm'%1'ss").arg(colon));
}

Programminfo::Programminfo(ProgramFacts facts, QWidget *mainWindow)
    : QDialog(mainWindow), ui(std::make_unique<Ui::Programminfo>()), m_facts(std::move(facts)),
      m_mainWindow(mainWindow)
{
    ui->setupUi(this);
    QFont dialogFont(QStringLiteral("Segoe UI"));
    dialogFont.setPixelSize(11);
    ui->AdvPanel1->setFont(dialogFont);
    QPalette white = ui->AdvPanel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    ui->AdvPanel1->setPalette(white);
    ui->ProgramIcon->setPixmap(quilmipIcon().pixmap(32, 32));
    ui->contactText->setText(contactHtml());
    connect(ui->contactText, &QLabel::linkActivated, this, &openWebAddress);
    setWindowIcon(quilmipIcon());
    for (QLabel *caption :
         {ui->Version, ui->Label4, ui->Label5, ui->Copyright, ui->Label8, ui->Label6, ui->Label7})
        fitCaption(caption);
    m_pathLineHeight = ui->lblprogrammpfad->height();
    for (QWidget *below : std::initializer_list<QWidget *>{ui->Copyright, ui->lblcopyright,
                                                           ui->ProgramIcon, ui->AdvPanel5})
        m_designTops.insert(below, below->y());
    AdvMetroFormCreate();
}

Programminfo::~Programminfo() = default;

void Programminfo::AdvMetroFormCreate()
{
    if (m_mainWindow)
        resize(m_mainWindow->size());
}

void Programminfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_mainWindow)
        move(pos() + m_mainWindow->geometry().center() - geometry().center());
    FormShow();
}

void Programminfo::FormShow()
{
    ui->lblVersion->setText(m_facts.fileVersion);
    ui->lblcopyright->setText(m_facts.copyright);
    ui->lblwindowsdir->setText(QStringLiteral("/"));
    const QString os = QSysInfo::prettyProductName();
    ui->lblosname->setText(os.isEmpty() ? QStringLiteral("Unknown") : os);
    showPath();
    ui->lblcomputername->setText(QSysInfo::machineHostName());
    const QFileInfo program(m_facts.programFile);
    ui->versionsdatum->setText(program.exists() ? versionDateText(program.lastModified())
                                                : QString());
}

void Programminfo::showPath()
{
    // The whole path, wrapped where it is too long for its place; what stands below it moves
    // down by the lines it takes beyond the first.
    QLabel *path = ui->lblprogrammpfad;
    path->setText(m_facts.appPath);
    const int height = std::max(m_pathLineHeight, path->heightForWidth(path->width()));
    path->resize(path->width(), height);
    for (auto it = m_designTops.cbegin(); it != m_designTops.cend(); ++it)
        it.key()->move(it.key()->x(), it.value() + height - m_pathLineHeight);
}

void showProgramminfo(const ProgramFacts &facts, QWidget *mainWindow)
{
    // Nobody could close it without a display.
    if (!hasInteractiveDisplay())
        return;
    Programminfo dialog(facts, mainWindow);
    dialog.exec();
}

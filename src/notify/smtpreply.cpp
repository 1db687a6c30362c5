#include "notify/smtpreply.h"

#include "core/apperror.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>

QString SmtpReply::text() const
{
    QStringList shown;
    for (const QByteArray &line : lines)
        shown.append(QString::fromUtf8(line));
    return shown.join(QLatin1Char('\n'));
}

bool SmtpReplyReader::addLine(const QByteArray &line)
{
    m_size += line.size();
    const bool coded =
        line.size() >= 3 &&
        std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
        (line.size() == 3 || line.at(3) == ' ' || line.at(3) == '-');
    if (!coded || m_size > maxBytes) {
        throw AppError(QCoreApplication::translate("SmtpReply", "Ungültige Antwort des Servers: %1")
                           .arg(QString::fromUtf8(line.left(200))));
    }
    if (m_reply.lines.isEmpty())
        m_reply.code = line.left(3).toInt();
    m_reply.lines.append(line);
    return line.size() == 3 || line.at(3) == ' ';
}

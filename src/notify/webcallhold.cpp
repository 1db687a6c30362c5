#include "notify/webcallhold.h"

void WebCallHold::holdUntilReleased(const QString &reason)
{
    m_untilReleased = true;
    m_until = {};
    m_reason = reason;
}

void WebCallHold::holdUntil(const QDateTime &until, const QString &reason)
{
    m_untilReleased = false;
    m_until = until;
    m_reason = reason;
}

void WebCallHold::release()
{
    *this = WebCallHold();
}

QString WebCallHold::reasonAt(const QDateTime &now) const
{
    if (m_untilReleased)
        return m_reason + QStringLiteral(" Kein automatischer Aufruf mehr, bis die Einstellungen "
                                         "des Web-Aufrufs geändert werden oder „jetzt "
                                         "benachrichtigen“ gewählt wird.");
    if (m_until.isValid() && now < m_until)
        return m_reason + QStringLiteral(" Nächster automatischer Aufruf frühestens um %1.")
                              .arg(m_until.toString(QStringLiteral("HH:mm")));
    return {};
}

/*
 * Routes every memo operation either to the attached view or to the memo's own text. attach hands
 * the text over to the view and clears the copy; detach copies the view's text back. At any
 * moment, only one of the two holds the text.
 */
#include "session/heldmemo.h"

void HeldMemo::attach(LogMemo &view)
{
    view.setText(m_text);
    m_text.clear();
    m_view = &view;
}

void HeldMemo::detach()
{
    if (!m_view)
        return;
    // A second detach, or one without an attach, returns early and keeps the text already held.
    m_text = m_view->text();
    m_view = nullptr;
}

QString HeldMemo::text() const
{
    return m_view ? m_view->text() : m_text;
}

bool HeldMemo::endsWithLineBreak() const
{
    // With no view attached, an empty text counts as ending with a line break.
    return m_view ? m_view->endsWithLineBreak() : m_text.isEmpty() || m_text.endsWith(u'\n');
}

void HeldMemo::setText(const QString &text)
{
    if (m_view)
        m_view->setText(text);
    else
        m_text = text;
}

void HeldMemo::append(const QString &text)
{
    if (m_view)
        m_view->append(text);
    else
        m_text += text;
}

void HeldMemo::prepend(const QString &text)
{
    if (m_view)
        m_view->prepend(text);
    else
        m_text.prepend(text);
}

#pragma once

#include "log/logmemo.h"

// The log book's memo as the session owns it: the text of a view while one is attached (the
// window's log page, which the user may edit), its own text while none is.
class HeldMemo : public LogMemo
{
public:
    // The view takes over the text; it stays attached until detach().
    void attach(LogMemo &view);
    // Keeps the view's text, so that a log book outlives its window.
    void detach();

    QString text() const override;
    bool endsWithLineBreak() const override;
    void setText(const QString &text) override;
    void append(const QString &text) override;
    void prepend(const QString &text) override;

private:
    LogMemo *m_view = nullptr;
    QString m_text;
};

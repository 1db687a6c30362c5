#include "ui/minutesspinedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

namespace {
bool isTypedNumberPart(const QString &text)
{
    static const QRegularExpression allowed(QStringLiteral("^[0-9+-]*$"));
    return allowed.match(text).hasMatch();
}
} // namespace

MinutesSpinEdit::MinutesSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int MinutesSpinEdit::minutes() const
{
    return valueFromText(lineEdit()->text());
}

QValidator::State MinutesSpinEdit::validate(QString &input, int &) const
{
    if (!isTypedNumberPart(input))
        return QValidator::Invalid;
    bool isNumber = false;
    const int number = input.toInt(&isNumber);
    if (isNumber && number >= minimum() && number <= maximum())
        return QValidator::Acceptable;
    return QValidator::Intermediate;
}

void MinutesSpinEdit::fixup(QString &input) const
{
    input = QString::number(valueFromText(input));
}

int MinutesSpinEdit::valueFromText(const QString &text) const
{
    bool isNumber = false;
    const qlonglong number = text.trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return minimum();
    return static_cast<int>(std::clamp<qlonglong>(number, minimum(), maximum()));
}

void MinutesSpinEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    if (printable && !(event->modifiers() & Qt::ControlModifier) && !isTypedNumberPart(typed)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

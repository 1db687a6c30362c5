#pragma once

#include <QSpinBox>

// The minutes field: whole numbers in its range. Typing takes digits, signs and editing keys and
// beeps at anything else; a typed value outside the range goes to the nearest bound when the
// field loses the focus; an empty text or a lone sign reads as 1.
class MinutesSpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    explicit MinutesSpinEdit(QWidget *parent = nullptr);

    // The value its text stands for right now, even while it is being typed.
    int minutes() const;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    int valueFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;
};

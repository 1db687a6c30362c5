/*
 * Checks the look of the running window by grabbing widgets as images and measuring colours pixel
 * by pixel. One test sets each swatch accent and control state, grabs the control's parent panel,
 * and requires every frame, tick, focus mark and spin arrow to reach 3:1 WCAG contrast against the
 * panel's most common colour. A second test compares each push button's caption ink width with the
 * same text painted on a blank image in the tile's colours, so that a clipped caption fails. Both
 * tests share one window fixture, started once in initTestCase, and switch pages through window
 * actions before grabbing.
 */
#include "support/windowfixture.h"
#include "ui/windowstyle.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QtTest>
#include <cmath>

namespace {

// WCAG 2.1 contrast ratio, written out here so that the check does not lean on the program's.
double luminance(QRgb rgb)
{
    // Converts an sRGB 0–255 channel to linear light: 255 gives 1.0 and 0 gives 0, so white has
    // luminance 1 and black 0.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    // Ranges from 1 for equal colours up to 21 for black on white: (1 + 0.05) / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that covers most of the picture: the panel's own.
QRgb mostFrequentColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // Dereferencing a QHash iterator yields the count, so max_element picks the most frequent
    // colour and key() returns it.
    return std::max_element(counts.begin(), counts.end()).key();
}

// A frame is seen along all four sides: the weakest of a few points on each side counts.
double frameContrast(const QImage &image, const QRect &frame, QRgb panel)
{
    // Starts at 21, the highest possible ratio, so any sampled point can only lower it.
    double weakest = 21;
    // Three shares times four sides give twelve samples; for a 100-pixel-wide frame the columns
    // are left+25, left+50 and left+75.
    for (double share : {0.25, 0.5, 0.75}) {
        const int x = frame.left() + qRound(frame.width() * share);
        const int y = frame.top() + qRound(frame.height() * share);
        for (const QPoint &point : {QPoint(x, frame.top()), QPoint(x, frame.bottom()),
                                    QPoint(frame.left(), y), QPoint(frame.right(), y)})
            weakest = std::min(weakest, contrast(image.pixel(point), panel));
    }
    return weakest;
}

// A mark inside an area (a tick, an arrow): its strongest pixel counts.
double markContrast(const QImage &image, const QRect &area, QRgb panel)
{
    // Starts at 1, the lowest possible ratio, so an area showing only panel colour yields 1 and
    // fails the 3:1 check.
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixel(x, y), panel));
    return strongest;
}

QRect scaled(const QRect &rect, qreal ratio)
{
    // Widget geometry is in logical pixels while grabbed images are in device pixels; at ratio 1.5
    // a 10-pixel offset becomes 15.
    return QRect(qRound(rect.left() * ratio), qRound(rect.top() * ratio),
                 qRound(rect.width() * ratio), qRound(rect.height() * ratio));
}

// Columns that hold ink (pixels unlike the background) between left and right.
QPair<int, int> inkColumns(const QImage &image, const QRect &area, QRgb background)
{
    // Both stay -1 when no column holds ink, which callers test for with first >= 0.
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (contrast(image.pixel(x, y), background) > 1.5) {
                if (first < 0)
                    first = x;
                last = x;
                // One inked pixel is enough to mark the column, so the rest of the column is
                // skipped.
                break;
            }
    return {first, last};
}

// The colour inside an area that stands out most from the background: the caption's ink.
QRgb strongestColour(const QImage &image, const QRect &area, QRgb background)
{
    // Starting at the background means an area with no differing pixel returns the background
    // itself.
    QRgb strongest = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(image.pixel(x, y), background) > contrast(strongest, background))
                strongest = image.pixel(x, y);
    return strongest;
}

// In the tile's own colours: the faint edges of the glyphs count alike in both, also where the
// caption stands out little (a disabled tile's grey on silver).
int freeInkWidth(const QString &text, const QFont &font, qreal ratio, QRgb background, QRgb ink)
{
    const QFontMetrics metrics(font);
    // Twenty logical pixels of margin on each side and five above and below keep every glyph edge
    // inside the image.
    QImage image(qCeil((metrics.horizontalAdvance(text) + 40) * ratio),
                 qCeil((metrics.height() + 10) * ratio), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(ink));
    // The baseline sits five pixels below the top plus the ascent, matching the vertical margin.
    painter.drawText(QPointF(20, 5 + metrics.ascent()), text);
    painter.end();
    const auto [first, last] = inkColumns(image, image.rect(), background);
    // Counts both end columns: ink from column 20 to 59 gives a width of 40.
    return last - first + 1;
}

} // namespace

// What the window paints, sampled from its pixels.
class TestWindowLook : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the data functions and tests, so they all work on the started, active
    // window.
    void initTestCase();
    void marksStandOutFromPanel_data();
    void marksStandOutFromPanel();
    void tileCaptionsAreWhole_data();
    void tileCaptionsAreWhole();

private:
    void showPageOf(QWidget *widget);
    // One fixture serves every row, so each row must undo what it changes on the widgets.
    WindowFixture m_p;
};

void TestWindowLook::initTestCase()
{
    m_p.start();
    // Focus rows check hasFocus, which only becomes true once the window is the active one.
    QApplication::setActiveWindow(m_p.window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_p.window.get()));
}

void TestWindowLook::showPageOf(QWidget *widget)
{
    // Memo2 lives on the page opened by ActProtokoll; every other control and tile is reached
    // through ActEinstellungen.
    const char *action =
        widget->objectName() == QStringLiteral("Memo2") ? "ActProtokoll" : "ActEinstellungen";
    m_p.window->findChild<QAction *>(QLatin1String(action))->trigger();
}

void TestWindowLook::marksStandOutFromPanel_data()
{
    QTest::addColumn<int>("accent");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("state");

    const struct
    {
        const char *control;
        QStringList states;
    } controls[] = {
        {"CheckBox1", {"unchecked", "checked", "focused", "disabled", "disabled checked"}},
        {"edtEmailServer", {"normal", "focused", "disabled"}},
        {"edtProxyserver", {"normal", "focused"}}, // the system's field colours
        {"edtftpsource", {"normal"}},              // read-only
        {"edtemailrec", {"normal", "focused", "disabled"}},
        {"Memo2", {"normal", "focused"}},
        {"AdvSpinEdit1", {"normal", "focused", "disabled", "at the top"}},
        {"swatch of the accent", {"normal"}}, // filled with the panel's own colour
    };
    // Each accent gets 21 rows, one per control state listed above, named like "<accent hex>
    // CheckBox1 focused".
    for (int accent : swatchColorValues)
        for (const auto &control : controls)
            for (const QString &state : control.states)
                QTest::addRow("%06x %s %s", accent, control.control, qPrintable(state))
                    << accent << QString::fromLatin1(control.control) << state;
}

void TestWindowLook::marksStandOutFromPanel()
{
    QFETCH(int, accent);
    QFETCH(QString, control);
    QFETCH(QString, state);
    // Every row sets its accent before grabbing, since rows of different accents run in sequence
    // on the same window.
    m_p.window->setcolors(accent);
    const auto swatch =
        std::find(std::begin(swatchColorValues), std::end(swatchColorValues), accent);
    const QString name = control == QStringLiteral("swatch of the accent")
                             ? QStringLiteral("Shape%1").arg(swatch - swatchColorValues + 1)
                             : control;
    QWidget *widget = m_p.window->findChild<QWidget *>(name);
    QVERIFY(widget);
    showPageOf(widget);
    auto *box = qobject_cast<QCheckBox *>(widget);
    auto *spin = qobject_cast<QSpinBox *>(widget);
    // Kept so the "at the top" row can put the spin box back to its value from before the row.
    const int spinValue = spin ? spin->value() : 0;
    // "checked" and "disabled checked" tick the box, while "unchecked" also contains "checked" and
    // is excluded.
    if (state.contains(QStringLiteral("checked")) && !state.contains(QStringLiteral("unchecked")))
        box->setChecked(true);
    if (state.contains(QStringLiteral("disabled")))
        widget->setEnabled(false);
    if (state == QStringLiteral("at the top"))
        spin->setValue(spin->maximum());
    if (state == QStringLiteral("focused")) {
        widget->setFocus();
        // Focus may arrive only after events are processed, so the check is retried until it holds
        // or times out.
        QTRY_VERIFY(widget->hasFocus());
    }
    // Runs when the test function returns, including after a failed check that follows it.
    auto restore = qScopeGuard([&] {
        widget->setEnabled(true);
        widget->clearFocus();
        if (box)
            box->setChecked(false);
        if (spin)
            spin->setValue(spinValue);
    });

    QWidget *panel = widget->parentWidget();
    // The parent is grabbed rather than the widget, so the panel colour around the control is part
    // of the image.
    const QImage image = panel->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRgb panelColour = mostFrequentColour(image);
    const QRect rect = scaled(widget->geometry(), ratio);
    QList<QPair<QString, double>> measured;
    if (box) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The indicator rectangle is in the check box's coordinates; translating by its position
        // puts it in panel coordinates before scaling.
        const QRect indicator =
            scaled(box->style()
                       ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                       .translated(box->pos()),
                   ratio);
        measured << qMakePair(QStringLiteral("box frame"),
                              frameContrast(image, indicator, panelColour));
        if (box->isChecked())
            measured << qMakePair(
                QStringLiteral("tick"),
                markContrast(image, indicator.adjusted(3, 3, -3, -3), panelColour));
        if (state == QStringLiteral("focused"))
            measured << qMakePair(
                QStringLiteral("focus mark"),
                frameContrast(
                    image,
                    scaled(box->style()
                               ->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, box)
                               .translated(box->pos()),
                           ratio),
                    panelColour));
    } else {
        // Controls other than check boxes are judged by the edge of their whole geometry.
        measured << qMakePair(QStringLiteral("frame"), frameContrast(image, rect, panelColour));
    }
    if (spin) {
        // The two buttons share the right end of the field, one above the other.
        const int side = rect.height() / 2;
        // With a field 24 pixels high, side is 12: the up button spans rows top+2 to top+11 and
        // the down button top+12 to top+21, both ending two pixels before the right edge.
        const QRect up(rect.right() - side - 2, rect.top() + 2, side, side - 2);
        const QRect down(rect.right() - side - 2, rect.top() + side, side, side - 2);
        measured << qMakePair(QStringLiteral("up arrow"), markContrast(image, up, panelColour))
                 << qMakePair(QStringLiteral("down arrow"), markContrast(image, down, panelColour));
    }
    // Every measured part must reach 3:1; the message names the part, its ratio and the panel
    // colour.
    for (const auto &[what, ratioMeasured] : measured)
        QVERIFY2(ratioMeasured >= 3.0, qPrintable(QStringLiteral("%1: %2:1 against the panel %3")
                                                      .arg(what)
                                                      .arg(ratioMeasured, 0, 'f', 2)
                                                      .arg(QColor(panelColour).name())));
}

void TestWindowLook::tileCaptionsAreWhole_data()
{
    QTest::addColumn<QString>("tile");
    // Every push button in the window becomes a row named after its objectName.
    for (const QPushButton *tile : m_p.window->findChildren<QPushButton *>())
        QTest::newRow(qPrintable(tile->objectName())) << tile->objectName();
}

// A caption drawn in the tile is as wide as the same text drawn freely.
void TestWindowLook::tileCaptionsAreWhole()
{
    QFETCH(QString, tile);
    auto *button = m_p.window->findChild<QPushButton *>(tile);
    showPageOf(button);
    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Two logical pixels of border are skipped, e.g. qCeil(2 * 1.5) = 3 device pixels at ratio
    // 1.5.
    const int border = qCeil(2 * ratio);
    const QRect inside = image.rect().adjusted(border, border, -border, -border);
    const QRgb background = mostFrequentColour(image);
    const auto [first, last] = inkColumns(image, inside, background);
    QVERIFY(first >= 0);
    // The caption's strongest colour stands in for its ink, so the free drawing uses the same
    // contrast as the tile, even for a grey caption on silver.
    const int freeWidth = freeInkWidth(button->text(), button->font(), ratio, background,
                                       strongestColour(image, inside, background));
    // One column of slack allows for rounding differences between the tile's drawing and the free
    // drawing.
    QVERIFY2(last - first + 1 >= freeWidth - 1,
             qPrintable(QStringLiteral("%1 pixels wide, caption ink from %2 to %3, drawn freely %4")
                            .arg(image.width())
                            .arg(first)
                            .arg(last)
                            .arg(freeWidth)));
    // Ink reaching the inner right edge would mean the caption runs into the tile's border.
    QVERIFY(last < inside.right());
}

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"

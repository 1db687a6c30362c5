#include "ui/artwork.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor accentBlue(0x00, 0xbc, 0xf2);
const QColor navy(0x00, 0x00, 0x80);

// One shape of a picture: filled, outlined, or both.
struct Layer
{
    QPainterPath path;
    QColor fill;   // invalid: not filled
    QColor stroke; // invalid: no outline
    qreal strokeWidth = 0;
};

// A globe with a meridian and the letters "IP": the address as the world sees it.
QList<Layer> globe(const QRectF &box)
{
    const qreal pen = qMax<qreal>(1.0, box.width() / 24);
    QList<Layer> layers;
    QPainterPath outline;
    outline.addEllipse(box.adjusted(pen, pen, -pen, -pen));
    layers.append({outline, navy, Qt::white, pen});
    QPainterPath meridianAndEquator;
    meridianAndEquator.addEllipse(box.adjusted(box.width() * 0.3, pen, -box.width() * 0.3, -pen));
    meridianAndEquator.moveTo(box.left() + pen, box.center().y());
    meridianAndEquator.lineTo(box.right() - pen, box.center().y());
    layers.append({meridianAndEquator, QColor(), accentBlue, pen});
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(qMax(1, qRound(box.height() * 0.42)));
    QPainterPath letters;
    letters.addText(0, 0, font, QStringLiteral("IP"));
    letters.translate(box.center() - letters.boundingRect().center());
    layers.append({letters, Qt::white, QColor(), 0});
    return layers;
}

void paint(QPainter &painter, const QList<Layer> &layers)
{
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Layer &layer : layers) {
        painter.setBrush(layer.fill.isValid() ? QBrush(layer.fill) : QBrush());
        painter.setPen(layer.stroke.isValid() ? QPen(layer.stroke, layer.strokeWidth)
                                              : QPen(Qt::NoPen));
        painter.drawPath(layer.path);
    }
}

QString svgPathData(const QPainterPath &path)
{
    QStringList parts;
    const auto number = [](qreal value) {
        return QString::number(value, 'f', 3);
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            parts << QStringLiteral("M") + number(element.x) + u' ' + number(element.y);
        } else if (element.isLineTo()) {
            parts << QStringLiteral("L") + number(element.x) + u' ' + number(element.y);
        } else if (element.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            parts << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(number(element.x), number(element.y), number(c2.x), number(c2.y),
                              number(end.x), number(end.y));
            i += 2;
        }
    }
    return parts.join(u' ');
}
} // namespace

QImage quilmipIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, globe(QRectF(0, 0, size, size)));
    return image;
}

QIcon quilmipIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(quilmipIconImage(size)));
    return icon;
}

QByteArray quilmipIconSvg()
{
    constexpr int size = 64;
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                      .arg(size);
    for (const Layer &layer : globe(QRectF(0, 0, size, size))) {
        svg += QStringLiteral("  <path d=\"%1\" fill=\"%2\" fill-rule=\"%3\"")
                   .arg(svgPathData(layer.path),
                        layer.fill.isValid() ? layer.fill.name() : QStringLiteral("none"),
                        layer.path.fillRule() == Qt::WindingFill ? QStringLiteral("nonzero")
                                                                 : QStringLiteral("evenodd"));
        if (layer.stroke.isValid())
            svg += QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                       .arg(layer.stroke.name())
                       .arg(layer.strokeWidth);
        svg += QStringLiteral("/>\n");
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

QPixmap quilmipLogo()
{
    QPixmap pixmap(479, 458);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, globe(QRectF(89.5, 20, 300, 300)));
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(72);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 330, 479, 80), Qt::AlignCenter, QStringLiteral("QuilmIP"));
    font.setBold(false);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.drawText(QRectF(0, 410, 479, 40), Qt::AlignCenter,
                     QCoreApplication::translate("Artwork", "Ihre Internet-IP-Adresse im Blick"));
    return pixmap;
}

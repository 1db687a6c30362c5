#include "ui/artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor accentBlue(0x00, 0xbc, 0xf2);
const QColor navy(0x00, 0x00, 0x80);

// A globe with a meridian and the letters "IP": the address as the world sees it.
void drawGlobe(QPainter &painter, const QRectF &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax<qreal>(1.0, box.width() / 24);
    painter.setPen(QPen(Qt::white, pen));
    painter.setBrush(navy);
    painter.drawEllipse(box.adjusted(pen, pen, -pen, -pen));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(accentBlue, pen));
    const QRectF inner = box.adjusted(box.width() * 0.3, pen, -box.width() * 0.3, -pen);
    painter.drawEllipse(inner);
    painter.drawLine(QPointF(box.left() + pen, box.center().y()),
                     QPointF(box.right() - pen, box.center().y()));
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    font.setPixelSize(qRound(box.height() * 0.42));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("IP"));
}
} // namespace

QIcon quilmipIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawGlobe(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap quilmipLogo()
{
    QPixmap pixmap(479, 458);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawGlobe(painter, QRectF(89.5, 20, 300, 300));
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
                     QStringLiteral("Ihre Internet-IP-Adresse im Blick"));
    return pixmap;
}

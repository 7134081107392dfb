/*
 * Draws an ellipse that fills the widget, with a border and a fill colour; SetFillColor stores the
 * new colour and repaints at once.
 */
#include "ui/support/Oval.h"

#include "platform/Guard.h"

#include <QPainter>

Oval::Oval(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }

void Oval::SetFillColor(const QColor& color)
{
    mFillColor = color;
    repaint();
}

void Oval::paintEvent(QPaintEvent*)
{
    Guard::run("Oval.Paint", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(BorderColor, BorderWidth));
        painter.setBrush(mFillColor);
        // The pen is centred on the outline, so half its width falls outside. With a width of 4,
        // each side moves in by 2 and the border is not cut off at the widget's edge.
        const qreal inset = BorderWidth / 2.0;
        painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    });
}

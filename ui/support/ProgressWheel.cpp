/*
 * Draws eight spokes round the widget's centre and moves the darkest one on by one place every 100
 * ms, a full turn in 0.8 s. Showing the widget starts the timer and hiding it stops the timer, so
 * a hidden wheel asks for no repaints; mStep links the ticks to the painting.
 */
#include "ui/support/ProgressWheel.h"

#include "platform/Guard.h"

#include <QPainter>
#include <QtMath>

namespace {
constexpr int kSpokes = 8;
}

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    mTurn.setInterval(100);
    connect(&mTurn, &QTimer::timeout, this, Guard::wrap("ProgressWheel.Turn", [this] {
                mStep = (mStep + 1) % kSpokes;
                update();
            }));
}

void ProgressWheel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    mTurn.start();
}

void ProgressWheel::hideEvent(QHideEvent* event)
{
    mTurn.stop();
    QWidget::hideEvent(event);
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    Guard::run("ProgressWheel.Paint", [this] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const qreal outer = qMin(width(), height()) / 2.0 - 1;
        const qreal inner = outer / 2.0;
        for (int i = 0; i < kSpokes; ++i) {
            // The spoke at the current step is darkest; the ones behind it fade.
            const int age = (mStep - i + kSpokes) % kSpokes;
            QColor colour = palette().color(QPalette::WindowText);
            // With mStep at 2, spoke 2 has age 0 and alpha 1.0, spoke 1 age 1 and alpha 0.875, and
            // spoke 3 age 7 and alpha 0.125.
            colour.setAlphaF(1.0 - age / qreal(kSpokes));
            painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
            const qreal angle = i * 2 * M_PI / kSpokes;
            const QPointF direction(qCos(angle), qSin(angle));
            painter.drawLine(centre + direction * inner, centre + direction * outer);
        }
    });
}

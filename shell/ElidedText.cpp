#include "shell/ElidedText.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The whole text as tooltip while it is shortened, none otherwise.
void showWholeTextAsTip(QWidget* widget, const QString& whole, const QString& shown)
{
    widget->setToolTip(shown == whole ? QString() : whole);
}

} // namespace

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    // Shortened to its width, the label never asks for more room than the layout gives it.
    setMinimumWidth(1);
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const QString shown = shownText();
    showWholeTextAsTip(this, text(), shown);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showWholeTextAsTip(this, text(), shownText());
}

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateTip(); });
}

QString ElidingComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, field.width());
}

void ElidingComboBox::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Rows change with the box's signals blocked too; the tip follows what is painted.
    updateTip();
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    updateTip();
}

void ElidingComboBox::updateTip() { showWholeTextAsTip(this, currentText(), shownText()); }

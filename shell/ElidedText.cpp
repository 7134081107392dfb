#include "shell/ElidedText.h"

#include "shell/VisibleText.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// The whole text as tooltip while it is shortened, none otherwise.
void showWholeTextAsTip(QWidget* widget, const QString& whole, const QString& shown)
{
    widget->setToolTip(shown == whole ? QString() : whole);
}

// The text shortened with "…" to the width. Qt's elision cuts where its boundary finder says a character ends,
// which splits a flag after an emoji: what it keeps is cut back to whole characters as a user sees them (shorter,
// it still fits).
QString elided(const QFontMetrics& metrics, const QString& text, int width)
{
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    const QChar ellipsis(0x2026);
    if (shown == text || !shown.endsWith(ellipsis))
        return shown;
    const qsizetype kept = shown.size() - 1;
    if (!QStringView(text).startsWith(QStringView(shown).first(kept)))
        return shown;
    const qsizetype whole = VisibleText::BoundaryAtOrBefore(text, kept);
    return whole == kept ? shown : text.first(whole) + ellipsis;
}

} // namespace

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent)
{
    // Shortened to its width, the label never asks for more room than the layout gives it.
    setMinimumWidth(1);
}

QString ElidingLabel::shownText() const { return elided(fontMetrics(), text(), contentsRect().width()); }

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
    return elided(fontMetrics(), currentText(), field.width());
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

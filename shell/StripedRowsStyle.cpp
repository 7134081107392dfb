/*
 * Moves a view's alternating stripe from the odd rows to the even ones. Apply switches on the
 * view's own marking, which drawPrimitive inverts in a copy of the row's option before the base
 * style paints it.
 */
#include "shell/StripedRowsStyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionViewItem>

void StripedRowsStyle::Apply(QAbstractItemView* view)
{
    auto* style = new StripedRowsStyle;
    // QWidget::setStyle takes no ownership; the parent deletes the style with the view.
    style->setParent(view);
    view->setStyle(style);
    view->setAlternatingRowColors(true);
}

void StripedRowsStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (element == PE_PanelItemViewRow) {
        if (const auto* row = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
            // The view marks odd places as Alternate; the stripe goes on the even ones.
            QStyleOptionViewItem flipped(*row);
            // Row 0 arrives unmarked and leaves marked; row 1 the reverse.
            flipped.features.setFlag(QStyleOptionViewItem::Alternate,
                                     !row->features.testFlag(QStyleOptionViewItem::Alternate));
            flipped.palette.setBrush(QPalette::AlternateBase, StripeColor());
            QProxyStyle::drawPrimitive(element, &flipped, painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

#pragma once
// Row stripes for a list: every row whose 0-based place on screen is even is filled with the stripe colour, the
// others are left as the list paints them, and the selection highlight still wins. The places are those of the
// rows as shown, so opening or closing a folder moves the stripes below it.
//
// Works through the style: with alternating row colours switched on, the view marks every odd row; this style
// paints the unmarked ones instead, over the whole row including the branch area of a tree.
#include <QColor>
#include <QProxyStyle>

class QAbstractItemView;

class StripedRowsStyle : public QProxyStyle {
    Q_OBJECT
public:
    static QColor StripeColor() { return QColor(236, 243, 254); }

    // Gives the view its stripes; the style belongs to the view.
    static void Apply(QAbstractItemView* view);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

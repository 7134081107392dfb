#pragma once
// A filled oval with a border, as the windows' status lights: the fill colour is the state, read back by FillColor.
#include <QColor>
#include <QWidget>

class Oval : public QWidget {
    Q_OBJECT
public:
    explicit Oval(QWidget* parent = nullptr);

    QColor FillColor() const { return mFillColor; }
    // Repaints at once, so the new state shows even before the event loop runs again.
    void SetFillColor(const QColor& color);

    QColor BorderColor = Qt::black;
    int BorderWidth = 1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mFillColor = Qt::white;
};

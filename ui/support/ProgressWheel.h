#pragma once
// A small turning wheel that shows work in progress; it turns while it is visible.
#include <QTimer>
#include <QWidget>

class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer mTurn;
    int mStep = 0;
};

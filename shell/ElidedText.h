#pragma once
// A label and a popup menu that end a text too long for them with "…" instead of cutting it off mid-word (never
// in half a character as a user sees it), and show the whole text as their tooltip while it is shortened. text()
// and currentText() stay the whole text.
#include <QComboBox>
#include <QLabel>

class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    // The text as it fits the label now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class ElidingComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget* parent = nullptr);
    // The selected row's text as it fits the box now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTip();
};

#pragma once
// The About box: the application's logo, its name and version and the maker's notice, with an optional extra
// text below them for which the box grows. Closed with its close box or Escape; it reports nothing back.
#include <QDialog>
#include <QString>

class QLabel;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // logoBase64: a PNG image as Base64 text (empty: no logo); extraText: shown below the notice (empty: none).
    AboutWindow(const QString& logoBase64, const QString& extraText, QWidget* parent = nullptr);

    static QString kMakersNotice();

    QLabel* Canvas1 = nullptr;
    QLabel* txtAboutTxt = nullptr;

private:
    void CreateControls();
    void Constructor(const QString& logoBase64, const QString& extraText);
};

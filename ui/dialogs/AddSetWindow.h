#pragma once
// The small dialog in which the user names a new standards set or renames one. It only collects and trims the
// name; the caller reads SetName() after the dialog has closed (empty = cancelled).
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class AddSetWindow : public QDialog {
    Q_OBJECT
public:
    // A new set: the name field starts empty.
    explicit AddSetWindow(QWidget* parent = nullptr);
    // A rename: the field starts with the set's current name, unchanged.
    explicit AddSetWindow(const QString& currentName, QWidget* parent = nullptr);

    // The accepted name, trimmed; empty until OK accepted a name.
    QString SetName() const { return mSetName; }
    // The field differs from the name the dialog opened with: the user changed the name.
    bool NameEdited() const;
    // Called by OK with the trimmed name before the dialog closes; false keeps it open with the name as typed (its
    // caller has said why). None: every name that is not blank closes it.
    using AcceptHandler = std::function<bool(const QString& name)>;
    void setAcceptHandler(AcceptHandler handler) { mAcceptHandler = std::move(handler); }

    static QString kTitle();
    static QString kEditSetName();
    static QString kSetName();
    static QString kPleaseEnterSetName();

    QLabel* StaticText1 = nullptr;
    QLineEdit* tfSetName = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;

private slots:
    void btnCancel_Action();
    void btnOk_Action();

private:
    void CreateControls();
    void Event_Open();

    QString mSetName;
    QString mOpenedName;
    AcceptHandler mAcceptHandler;
};

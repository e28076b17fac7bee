#pragma once
#include <QDialog>

#include "kinds/ArchiveKind.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pellora {

// The rule of OK: a JAR password shorter than 8 characters is refused (the result is empty).
QString AcceptedPassword(TArchiveKind kind, const QString& typed);

// "Password": asks for the password of the open archive.
class TPassword : public QDialog {
    Q_OBJECT
public:
    explicit TPassword(TArchiveKind kindAtCreation, QWidget* parent = nullptr);

    // Shows the window modally and returns the session password it leaves.
    QString Ask(TArchiveKind kind, bool passwordProtected);
    QLineEdit* passwordenter() const { return entry_; }

private:
    QLineEdit* entry_;
    QCheckBox* showchar_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* label_;
};

}  // namespace pellora

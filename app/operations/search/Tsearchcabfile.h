#pragma once
// The window "Searching for a file": the whole name of the file to look for in the volumes.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pellora {

class Tsearchcabfile : public QDialog {
    Q_OBJECT
public:
    explicit Tsearchcabfile(QWidget* parent = nullptr);

    QLineEdit* tosearch = nullptr;
    QPushButton* search = nullptr;
    QPushButton* cancel = nullptr;

    void SearchClick() { accept(); }
    void CancelClick() { reject(); }
};

}  // namespace pellora

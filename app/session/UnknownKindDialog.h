#pragma once
#include <QDialog>

class QComboBox;

namespace pellora {

// "Unknown extension": the user picks the kind of a file that detection could not place.
class Tunknown : public QDialog {
    Q_OBJECT
public:
    explicit Tunknown(QWidget* parent = nullptr);
    QComboBox* ComboBox1() const { return combo_; }
    // The chosen list position (0..14), or -1 on Cancel.
    int Choose();

private:
    QComboBox* combo_;
};

}  // namespace pellora

#pragma once
#include <QDialog>

namespace pellora {

// The About window.
class Tlumbrainfo : public QDialog {
    Q_OBJECT
public:
    explicit Tlumbrainfo(QWidget* parent = nullptr);
};

}  // namespace pellora

#pragma once
// "Select program": the viewer window, shown when a viewed file has no program of its own or
// Shift was held.
#include <QDialog>
#include <optional>

#include "ViewOperation.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pellora {

class TViewing : public QDialog {
    Q_OBJECT
public:
    // `browseTitle`: the title of the main window's open dialog, which the browse button reuses.
    explicit TViewing(const QString& browseTitle, QWidget* parent = nullptr);

    ViewerChoice Choice() const;
    // Modal; nothing when cancelled.
    std::optional<ViewerChoice> Ask();

    QRadioButton* usedefault = nullptr;
    QRadioButton* usenotepad = nullptr;
    QRadioButton* selectpro = nullptr;
    QLineEdit* viewsel = nullptr;
    QPushButton* seldialog = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

private:
    void selectproClick();
    void usenotepadClick();  // for `usenotepad` and `usedefault`
    void seldialogClick();

    QString browseTitle_;
};

}  // namespace pellora

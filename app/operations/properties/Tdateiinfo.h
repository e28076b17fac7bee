#pragma once
// "Archive properties": a summary of the open archive, filled each time it is shown.
#include <QDialog>
#include <QPixmap>
#include <array>

#include "ArchiveProperties.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pellora {

class MainController;

class Tdateiinfo : public QDialog {
    Q_OBJECT
public:
    Tdateiinfo(MainController& controller, QWidget* parent = nullptr);

    // Fills every control from the session (`FormActivate`).
    void Fill();
    void Fill(const ArchiveProperties& properties);
    // `menuInformationClick`: fills and shows the window modally.
    void ShowModal();

    QProgressBar* plrbar = nullptr;
    QLabel* name = nullptr;
    QLabel* Size = nullptr;
    QLabel* orgsize = nullptr;
    QLabel* files = nullptr;
    QLabel* ratio = nullptr;
    QLabel* chapter = nullptr;
    // Check images and their labels, in the order of ArchiveProperties::flags.
    std::array<QLabel*, 7> flagImages{};
    std::array<QLabel*, 7> flagLabels{};
    QPushButton* okinfo = nullptr;

    // Whether the image of flag `i` shows the check mark.
    bool FlagShown(int i) const;

private:
    MainController& c_;
    QPixmap ckeck_;
    QPixmap nockeck_;
};

}  // namespace pellora

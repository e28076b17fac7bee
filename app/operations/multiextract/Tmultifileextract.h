#pragma once
// The window "Multi archive extract": the archives to extract, one target folder and the
// options, and the run itself (which the window forwards to MultiExtractRun).
#include <QDialog>
#include <QStringList>
#include <functional>

#include "MultiExtractRun.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace pellora {

class ExtractOperation;
class MainController;

class Tmultifileextract : public QDialog {
    Q_OBJECT
public:
    Tmultifileextract(MainController& controller, ExtractOperation& extract, QWidget* parent = nullptr);

    // Controls (their defined names).
    QListWidget* filestoextract = nullptr;
    QPushButton* multiadd = nullptr;
    QPushButton* multidelete = nullptr;
    QRadioButton* allthesame_filename = nullptr;
    QRadioButton* allthesame = nullptr;
    QCheckBox* disabledetection = nullptr;
    QLineEdit* dirtoextract = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QLabel* freeonseldrive = nullptr;
    QLabel* bytesfree = nullptr;
    QPushButton* multiextract = nullptr;
    QPushButton* multicancel = nullptr;

    // The archive picker (start folder, filter) and the folder dialog (start folder); empty
    // results stand for Cancel. The program sets file dialogs; tests script them.
    std::function<QStringList(const QString& folder, const QString& filter)> askArchives;
    std::function<QString(const QString& folder)> askFolder;

    bool AcceptArchiveName(const QString& path);
    QStringList Archives() const;
    MultiExtractRun& Run() { return run_; }
    // The archives the last run could not extract.
    const QStringList& Failed() const { return failed_; }

    void multiaddClick();
    void multideleteClick();
    void BitBtn1Click();
    void dirtoextractChange();
    void multiextractClick();
    void multicancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void reject() override;  // Esc and the close box: Cancel

private:
    void FormCreate();

    MainController& c_;
    MultiExtractRun run_;
    QStringList failed_;
};

}  // namespace pellora

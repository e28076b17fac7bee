#pragma once
// The add window: folder tree, file list and four pages of options. Thin: confirming hands the
// controls' state to the confirmation rules (AddConfirm) and keeps the result.
#include <QDialog>
#include <functional>

#include "AddTypes.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTreeView;
class QWidget;

namespace pellora {

class UserInterface;

class Taddfiles : public QDialog {
    Q_OBJECT
public:
    Taddfiles(const AddWindowSetup& setup, UserInterface& ui, QWidget* parent = nullptr);

    // The controls' state as the confirmation reads it.
    AddOptions Options() const;
    // After a confirmation: the state confirmed and what it gave.
    const AddOptions& ConfirmedOptions() const { return confirmed_; }
    const AddPlan& Plan() const { return plan_; }

    // The folder the tree shows (also the file list's folder).
    QString TreeFolder() const { return treeFolder_; }
    void SetTreeFolder(const QString& folder);

    // Handlers.
    void AddClick();
    void addCancelClick();
    void passwordcheckClick();
    void multiClick();
    void volumeboxChange();
    void wildcardsClick();
    void recursiveClick();
    void lockoptionClick();
    void archivebitsClick();
    void chaptermodeClick();
    void wtdChange();
    void hide1Click();
    void nopathClick();
    void fullpathClick();
    void makesfxClick();
    void jrsfxClick();
    void tartypeChange();
    void loadcommentClick();
    void archivedirClick();

    // Controls (named as the window names them).
    QTreeView* folder = nullptr;
    QListView* files = nullptr;
    QPushButton* Add = nullptr;
    QPushButton* addCancel = nullptr;
    QPushButton* archivedir = nullptr;
    QTabWidget* pages = nullptr;
    QWidget* options = nullptr;
    QWidget* switches = nullptr;
    QWidget* moreswitches = nullptr;
    QWidget* commentpage = nullptr;
    QComboBox* wtd = nullptr;
    QSlider* methode = nullptr;
    QCheckBox* multi = nullptr;
    QComboBox* volumebox = nullptr;
    QCheckBox* wildcards = nullptr;
    QPlainTextEdit* editwildcards = nullptr;
    QCheckBox* recursive = nullptr;
    QCheckBox* fullpath = nullptr;
    QCheckBox* nopath = nullptr;
    QCheckBox* Dosbox = nullptr;
    QComboBox* rkiveoption = nullptr;
    QCheckBox* multimedia = nullptr;
    QLabel* lcabid = nullptr;
    QLineEdit* cabsetid = nullptr;
    QComboBox* Gzipoption = nullptr;
    QComboBox* tartype = nullptr;
    QCheckBox* passwordcheck = nullptr;
    QLineEdit* passwordenter = nullptr;
    QCheckBox* hide1 = nullptr;
    QCheckBox* lockoption = nullptr;
    QComboBox* lockselection = nullptr;
    QCheckBox* recovery = nullptr;
    QCheckBox* crypt2 = nullptr;
    QCheckBox* hidecontents = nullptr;
    QCheckBox* Solid = nullptr;
    QCheckBox* makesfx = nullptr;
    QCheckBox* jrsfx = nullptr;
    QCheckBox* security = nullptr;
    QCheckBox* testafter = nullptr;
    QCheckBox* onlynewfiles = nullptr;
    QCheckBox* withdelete = nullptr;
    QCheckBox* timestamp = nullptr;
    QCheckBox* chaptermode = nullptr;
    QComboBox* chaptermodesel = nullptr;
    QCheckBox* archivebits = nullptr;
    QComboBox* archivebitselect = nullptr;
    QCheckBox* archivecomment = nullptr;
    QPlainTextEdit* addcomment = nullptr;
    QPushButton* loadcomment = nullptr;

    // Asked for the comment file by "Load comment from file" (a test answers it); empty: the
    // file dialog.
    std::function<QString(const QString& folder)> askCommentFile;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void FormCreate();
    void RemovePage(QWidget* page);
    // The controls of one kind (or of kinds shaped alike); `d` holds the starting options.
    void ShapeForJar(const AddOptions& d);
    void ShapeForAce(const AddOptions& d);
    void ShapeForZip(const AddOptions& d);
    void ShapeForRar(const AddOptions& d);
    void ShapeForLha(const AddOptions& d);
    void ShapeForRkive(const AddOptions& d);
    void ShapeForCabinet(const AddOptions& d);
    void ShapeForOneFile(const AddOptions& d);
    void ShapeForSfvOrTar(const AddOptions& d);
    void ShapeForSevenZip(const AddOptions& d);

    AddWindowSetup setup_;
    UserInterface& ui_;
    AddOptions confirmed_;
    AddPlan plan_;
    QString treeFolder_;
    QFileSystemModel* dirs_ = nullptr;
    QFileSystemModel* fileModel_ = nullptr;
    bool autoClicked_ = false;
};

}  // namespace pellora

#pragma once
// The extract window: target folder with its history, which entries, and the options of
// the archive's kind. Thin: the choice goes back to the extraction.
#include <QDialog>
#include <QStringList>

#include "ExtractTypes.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeView;
class QFileSystemModel;

namespace pellora {

class SettingsRoot;

class Tselextractfolder : public QDialog {
    Q_OBJECT
public:
    Tselextractfolder(const ExtractWindowSetup& setup, SettingsRoot& user, QWidget* parent = nullptr);

    ExtractChoice Choice() const;

    // The window's controls.
    QComboBox* extractdirectory = nullptr;
    QPushButton* setfolder = nullptr;
    QTreeView* drivedir = nullptr;
    QPushButton* archivedir = nullptr;
    QPushButton* andfilename = nullptr;
    QLabel* freeonseldrive = nullptr;
    QLabel* bytesfree = nullptr;
    QPushButton* extract = nullptr;
    QPushButton* Cancel = nullptr;
    QRadioButton* Allfiles = nullptr;
    QRadioButton* Selectedfiles = nullptr;
    QCheckBox* Usefolder = nullptr;
    QCheckBox* recoveryrec = nullptr;
    QCheckBox* update1 = nullptr;
    QListWidget* updatesel = nullptr;
    QCheckBox* inallchapters = nullptr;
    QCheckBox* Selectchapters = nullptr;
    QSpinBox* firstchapter = nullptr;
    QSpinBox* lastchapter = nullptr;
    QCheckBox* Startexp = nullptr;
    QCheckBox* Dosbox = nullptr;
    QLabel* Label1 = nullptr;

    void extractClick();
    void CancelClick();
    void SelectchaptersClick();
    void inallchaptersClick();
    void update1Click();
    void firstchapterChange();
    void setfolderClick();
    void archivedirClick();
    void andfilenameClick();
    void drivedirChange();

private:
    void ApplyKind();
    ExtractWindowSetup setup_;
    SettingsRoot& user_;
    QFileSystemModel* fs_ = nullptr;
    QStringList items_;
    QString confirmed_;
};

// The folder text the window starts with: "~" is the home folder, a relative path is taken
// from the home folder, an empty one is the home folder; always with a trailing "/".
QString StartFolderText(const QString& folder);
// The folder itself when it exists, else its nearest parent that does.
QString NearestExistingFolder(const QString& folder);

// Free space as the window shows it: divided by 1024 while at least 1, two decimals, unit.
QString FreeSpaceText(double bytes);

}  // namespace pellora

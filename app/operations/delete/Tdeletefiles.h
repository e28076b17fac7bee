#pragma once
// The delete window: which files (all, selected, wildcards) and, for JAR, which chapters.
// Delete asks the question itself; any answer but Yes closes the window with nothing chosen.
#include <QDialog>
#include <functional>

#include "DeleteTypes.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace pellora {

class Tdeletefiles : public QDialog {
public:
    // `confirm` gets the question ("Delete files ?") and answers whether it was Yes.
    Tdeletefiles(const DeleteWindowSetup& setup, std::function<bool(const QString& question)> confirm,
                 QWidget* parent = nullptr);

    // What was chosen (valid after the window was accepted).
    const DeleteChoice& Choice() const { return choice_; }

    void deleteClick();
    void cancelClick() { reject(); }
    void inallchaptersClick();
    void onlylastClick();
    void SelectchaptersClick();
    void lastchapterChange();
    void withwildcardsClick();

    QGroupBox* auswahl = nullptr;
    QRadioButton* allfiles = nullptr;
    QRadioButton* selectedfiles = nullptr;
    QRadioButton* withwildcards = nullptr;
    QPlainTextEdit* wildcardlist = nullptr;
    QGroupBox* chaptersel = nullptr;
    QRadioButton* onlylast = nullptr;
    QRadioButton* inallchapters = nullptr;
    QRadioButton* selectchapters = nullptr;
    QSpinBox* firstchapter = nullptr;
    QSpinBox* lastchapter = nullptr;
    QPushButton* deleteButton = nullptr;  // `delete`
    QPushButton* cancel = nullptr;

private:
    void FormCreate();

    DeleteWindowSetup setup_;
    std::function<bool(const QString&)> confirm_;
    DeleteChoice choice_;
};

}  // namespace pellora

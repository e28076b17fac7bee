#pragma once
// `viewClick`: the focused entry is extracted alone into the private temp folder's "view"
// folder and handed to a viewer; the file is deleted when the archive or the window closes.
#include <QString>
#include <functional>
#include <optional>

namespace pellora {

class ExtractOperation;
class MainController;
class ViewerLauncher;

// What the viewer window `TViewing` was answered with.
struct ViewerChoice {
    enum Program { DefaultProgram, TextEditor, SelectedProgram };
    Program program = DefaultProgram;
    QString selected;  // `viewsel`, with SelectedProgram
};

class ViewOperation {
public:
    ViewOperation(MainController& controller, ExtractOperation& extract, ViewerLauncher& launcher);
    ViewOperation(const ViewOperation&) = delete;
    ViewOperation& operator=(const ViewOperation&) = delete;

    void viewClick();

    // The list's focused row (-1: none) and whether Shift was held when the list was clicked.
    std::function<int()> focusedRow;
    std::function<bool()> shiftHeld;
    // The viewer window; nothing when cancelled.
    std::function<std::optional<ViewerChoice>()> askViewer;

    // The file the last view found and handed over (empty when none).
    const QString& LastViewedFile() const { return lastFile_; }

    // The view folder below the temp folder, with its separator.
    QString ViewFolder() const;
    // Runs the viewer window and starts the chosen program on `file`.
    void ChooseViewer(const QString& file);

private:
    QString FindViewed(const QString& dir, const QString& name) const;

    MainController& c_;
    ExtractOperation& extract_;
    ViewerLauncher& launcher_;
    QString lastFile_;
};

}  // namespace pellora

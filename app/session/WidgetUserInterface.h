#pragma once
#include <QString>
#include <functional>

#include "host/UserInterface.h"

class QWidget;

namespace pellora {

// The 19 filters of the Open dialog, in their order (index 1 first).
QStringList OpenDialogFilters();

// The first filter: "All archives" with the extension of every kind in the kind table.
QString AllArchivesFilter();

// Message boxes and dialogs as real windows. With PELLORA_NONINTERACTIVE=1 nothing is shown:
// every box is answered with its first button and written to standard error as
// "pellora: <kind>: <text>", so scripts and end-to-end tests can run start modes headless.
class WidgetUserInterface : public UserInterface {
public:
    explicit WidgetUserInterface(QWidget* parent);

    static bool NonInteractive();

    int ShowMessageBox(const QString& text, int kind, int helpTopic, unsigned buttons) override;
    QString AskOpenArchive(const QString& initialFolder, int& filterIndex) override;
    int AskUnknownKind() override;
    void ProcessEvents() override;
    using UserInterface::Answer;
    // The main window's password window when it is set, else a plain input box.
    void Answer(PasswordQuery& query) override;

    std::function<void(int topic)> openHelp;
    std::function<void(PasswordQuery& query)> passwordWindow;

private:
    QWidget* parent_;
};

}  // namespace pellora

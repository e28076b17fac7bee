#pragma once
// The visual side of an extraction answered from a script: the extract window returns `choice`
// (or is cancelled), the password window returns `password`; progress and windows are recorded.
#include <QString>
#include <QStringList>
#include <vector>

#include "operations/extract/ExtractTypes.h"

namespace pellora::test {

class ScriptedExtractUi : public ExtractUi {
public:
    // The script.
    bool confirm = true;   // the extract window is confirmed (else cancelled)
    ExtractChoice choice;  // what the confirmed window returns
    QString password;      // the password window's answer; empty = Cancel

    // What was shown.
    std::vector<ExtractWindowSetup> windows;
    int passwordWindows = 0;
    int progressMax = 0;
    std::vector<int> positions;
    std::vector<bool> progressVisible;
    int lastOutputWindows = 0;
    QStringList openedFolders;

    bool AskTarget(const ExtractWindowSetup& setup, ExtractChoice& result) override;
    bool AskPassword(QString& answer) override;
    void SetProgressMax(int max) override;
    void SetProgressPosition(int position) override;
    void SetProgressVisible(bool visible) override;
    void ShowLastOutputWindow() override;
    void OpenFolder(const QString& folder) override;
};

}  // namespace pellora::test

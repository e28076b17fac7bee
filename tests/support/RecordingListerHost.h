#pragma once
// A stand-in for the main window while a lister runs: it records every row, line, column,
// caption, status text, total and progress step, and the window-state calls in order.
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

#include "host/ListerHost.h"
#include "support/ScriptedUi.h"

namespace pellora::test {

class RecordingListerHost : public ListerHost {
public:
    struct Row {
        QString name, dir;
        double date = 0;
        QString ratio, dateText, attr, size;
    };

    ArchiveSession session;
    ScriptedUi ui;

    std::vector<Row> rows;
    QStringList contents;                    // the information list, as the window holds it
    QStringList comment;                     // the comment list: the lines of the last SetCommentText
    QStringList lastOutput;                  // the log
    QMap<int, QPair<QString, int>> columns;  // column 1..6 -> last caption and width
    QString caption;
    QMap<int, QString> status;        // panel 1..4 -> last text
    QString totalsSize, totalsRatio;  // the last ShowTotals
    int totalsShown = 0;

    // Window-state calls in order: "SetBusy(true)", "SetCommandsEnabled(false)",
    // "SetDropAccepted(true)", "ShowSelectedCount", "ShowProgress(10)", "HideProgress",
    // "StandardEnd". StandardEnd is one entry; its effects show in the values below.
    QStringList calls;
    std::vector<bool> busy;      // every busy state set, StandardEnd's included
    std::vector<bool> commands;  // every commands-enabled state set, StandardEnd's included
    std::vector<bool> drops;     // every drop-accepted state set
    bool dropAccepted = true;    // the window accepts drops until told otherwise
    int selectedCountShown = 0;
    int standardEnds = 0;
    int processed = 0;  // ProcessEvents

    bool progressVisible = false;
    int progressMaximum = -1;
    std::vector<int> progressPositions;

    ArchiveSession& Session() override { return session; }
    UserInterface& Ui() override { return ui; }

    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override;
    void AddContentsLine(const QString& line) override;
    void InsertContentsLine(int position, const QString& line) override;
    void ClearContents() override;
    int ContentsLineCount() const override;
    void SetCommentText(const QString& text) override;
    void SetColumn(int column, const QString& columnCaption, int width) override;
    void SetCaption(const QString& text) override;
    void SetStatusPanel(int panel, const QString& text) override;
    void ShowTotals(const QString& sizeText, const QString& ratioText) override;
    void ShowSelectedCount() override;
    void SetBusy(bool on) override;
    void SetCommandsEnabled(bool on) override;
    void SetDropAccepted(bool accepted) override;
    void ProcessEvents() override;
    void AddLastOutputLine(const QString& line) override;
    int RowCount() const override;
    void ShowProgress(int maximum) override;
    void SetProgress(int position) override;
    void HideProgress() override;
    // As the main window: commands on, SetBusy(true), the selected count shown.
    void StandardEnd() override;

    // The entries of `calls` made to the named functions, in order: CallsOf({"SetBusy"}) is
    // {"SetBusy(false)"} when a lister set the busy state once and left the rest to StandardEnd.
    QStringList CallsOf(const QStringList& names) const;
};

}  // namespace pellora::test

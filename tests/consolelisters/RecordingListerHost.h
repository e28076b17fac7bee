/*
 * Test doubles for the lister host interface and its user interface that store each call's
 * arguments in public fields instead of drawing anything. Tests run a lister against
 * RecordingListerHost and then inspect rows, contents, status panels, totals and progress. Vectors
 * such as busy, commands and drops log every call in order, so tests can check sequences as well
 * as final states.
 */
#pragma once
// A ListerHost that records what a lister does, with a user interface that records boxes.
#include <QString>
#include <QStringList>
#include <vector>

#include "host/ListerHost.h"
#include "host/UserInterface.h"

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace consolelister_test {

// One list entry as passed to AddListEntry; dateValue holds the numeric date argument, while
// dateText holds its displayed form.
struct Row {
    QString name, dir, ratio, dateText, attr, size;
    double dateValue = 0;
};

class RecordingUi : public pellora::UserInterface {
public:
    QStringList boxes;
    // The text of every box is kept in call order, and 0 is returned whatever buttons or flags are
    // passed.
    int ShowMessageBox(const QString& text, int, int, unsigned) override
    {
        boxes << text;
        return 0;
    }
    // Returns an empty name and leaves the reference argument unchanged, so no archive is chosen.
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

class RecordingListerHost : public pellora::ListerHost {
public:
    pellora::ArchiveSession session;
    RecordingUi ui;
    std::vector<Row> rows;
    QStringList contents, comment, lastOutput;
    QString caption, column6;
    // One slot per status panel; SetStatusPanel indexes it without a check, so only panels 0 to 4
    // fit.
    QString status[5];
    QString totalSize, totalRatio;
    bool totalsShown = false;
    std::vector<bool> busy;
    std::vector<bool> commands;
    bool dropAccepted = true;
    std::vector<bool> drops;
    bool progressVisible = false;
    // Stays -1 until ShowProgress is first called.
    int progressMaximum = -1;
    std::vector<int> progressPositions;

    pellora::ArchiveSession& Session() override { return session; }
    pellora::UserInterface& Ui() override { return ui; }
    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override
    {
        rows.push_back(Row{name, dir, ratio, dateText, attr, size, date});
    }
    void AddContentsLine(const QString& line) override { contents << line; }
    void InsertContentsLine(int position, const QString& line) override { contents.insert(position, line); }
    void ClearContents() override { contents.clear(); }
    // Counts every recorded line, including comment lines appended by SetCommentText.
    int ContentsLineCount() const override { return int(contents.size()); }
    void SetCommentText(const QString& text) override
    {
        // The comment is kept split on newlines and also appended to contents, so the line count
        // grows by its number of lines; for "a\nb" two lines are added.
        comment = text.split(u'\n');
        contents << comment;
    }
    void SetColumn(int column, const QString& caption_, int) override
    {
        // Only the caption of column 6 is kept; other columns and the width argument are ignored.
        if (column == 6) column6 = caption_;
    }
    void SetCaption(const QString& c) override { caption = c; }
    void SetStatusPanel(int panel, const QString& text) override { status[panel] = text; }
    void ShowTotals(const QString& s, const QString& r) override
    {
        totalSize = s;
        totalRatio = r;
        totalsShown = true;
    }
    void ShowSelectedCount() override {}
    void SetBusy(bool on) override { busy.push_back(on); }
    void SetCommandsEnabled(bool on) override { commands.push_back(on); }
    void SetDropAccepted(bool accepted) override
    {
        dropAccepted = accepted;
        // dropAccepted holds the latest value while drops keeps every call in order.
        drops.push_back(accepted);
    }
    void ProcessEvents() override {}
    void AddLastOutputLine(const QString& line) override { lastOutput << line; }
    int RowCount() const override { return int(rows.size()); }
    void ShowProgress(int maximum) override
    {
        progressVisible = true;
        progressMaximum = maximum;
    }
    void SetProgress(int position) override { progressPositions.push_back(position); }
    // progressMaximum and progressPositions survive hiding, so tests can still read them
    // afterwards.
    void HideProgress() override { progressVisible = false; }
    // Goes through the overrides above, so a standard end shows up as one more entry in commands
    // and in busy.
    void StandardEnd() override
    {
        SetCommandsEnabled(true);
        SetBusy(true);
    }
};

}  // namespace consolelister_test

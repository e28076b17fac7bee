/*
 * Lighter doubles for the zip tests. ScriptedUi records message boxes and answers them from a
 * queue. RecordingHost records lister output and logs the window state as short event strings.
 * RecordingBar keeps only the last progress values.
 */
#pragma once
#include <QStringList>

#include <deque>

#include "host/ListerHost.h"
#include "host/UserInterface.h"
#include "ZipMasterEvents.h"

namespace ziptest {

// A user interface whose message boxes are recorded and answered from a script.
class ScriptedUi : public pellora::UserInterface {
public:
    // The help topic is not kept; ShowMessageBox discards it.
    struct Box { QString text; int kind; unsigned buttons; };
    std::vector<Box> boxes;
    std::deque<int> answers;   // button index per box; 0 when the script is empty

    int ShowMessageBox(const QString& text, int kind, int, unsigned buttons) override {
        boxes.push_back({text, kind, buttons});
        if (answers.empty()) return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    // The Open dialog is always cancelled with an empty name, and the unknown-kind window returns
    // -1.
    QString AskOpenArchive(const QString&, int&) override { return {}; }
    int AskUnknownKind() override { return -1; }
    void ProcessEvents() override {}
};

// A lister host that records everything a lister does.
class RecordingHost : public pellora::ListerHost {
public:
    struct Row { QString name, dir; double date; QString ratio, dateText, attr, size; };
    pellora::ArchiveSession session;
    ScriptedUi ui;
    std::vector<Row> rows;
    QStringList contents, comment, lastOutput, events;
    QString caption;
    // The width is dropped, and every call appends: SetColumn(2, "Size", 80) adds "2:Size".
    QStringList columns;   // "n:caption"
    QString totalsSize, totalsRatio;
    // Indexed directly by panel number, so panels 0 to 4 fit.
    QString status[5];
    // The starting state before any lister call: busy on, commands off, drops refused.
    bool busy = true, commands = false, drop = false;
    int processed = 0;

    pellora::ArchiveSession& Session() override { return session; }
    pellora::UserInterface& Ui() override { return ui; }
    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override {
        rows.push_back({name, dir, date, ratio, dateText, attr, size});
    }
    void AddContentsLine(const QString& line) override { contents << line; }
    void InsertContentsLine(int position, const QString& line) override { contents.insert(position, line); }
    void ClearContents() override { contents.clear(); }
    int ContentsLineCount() const override { return static_cast<int>(contents.size()); }
    void SetCommentText(const QString& text) override {
        // Splits only on "\r\n", so "a\nb" stays a single line.
        comment = text.isEmpty() ? QStringList{} : text.split(QStringLiteral("\r\n"));
        contents << comment;
    }
    void SetColumn(int column, const QString& c, int) override { columns << QString::number(column) + QLatin1Char(':') + c; }
    void SetCaption(const QString& c) override { caption = c; }
    void SetStatusPanel(int panel, const QString& text) override { status[panel] = text; }
    void ShowTotals(const QString& s, const QString& r) override { totalsSize = s; totalsRatio = r; }
    void ShowSelectedCount() override { events << QStringLiteral("selected"); }
    void SetBusy(bool on) override { busy = on; events << (on ? QStringLiteral("busy:on") : QStringLiteral("busy:off")); }
    // The bool is promoted to int, so the entries read "commands:1" and "commands:0".
    void SetCommandsEnabled(bool on) override { commands = on; events << QStringLiteral("commands:%1").arg(on); }
    void SetDropAccepted(bool accepted) override { drop = accepted; }
    void ProcessEvents() override { ++processed; }
    void AddLastOutputLine(const QString& line) override { lastOutput << line; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    // Goes through the overrides, so events gains "commands:1", "busy:on" and "selected" before
    // "standard-end".
    void StandardEnd() override {
        SetCommandsEnabled(true);
        SetBusy(true);
        ShowSelectedCount();
        events << QStringLiteral("standard-end");
    }
};

// A progress bar that remembers its state.
struct RecordingBar : pellora::ZipProgressBar {
    // Only the last maximum, position and visibility are kept.
    int maximum = 0, position = 0;
    bool visible = false;
    void SetMaximum(int m) override { maximum = m; }
    void SetPosition(int p) override { position = p; }
    void SetVisible(bool v) override { visible = v; }
};

}  // namespace ziptest

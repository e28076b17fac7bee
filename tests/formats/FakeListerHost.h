/*
 * Stands in for ListerHost by recording what a lister does instead of showing it. Rows, contents
 * lines, columns, panels, caption and totals go into public fields that tests read afterwards.
 * Calls that leave no other trace are appended to `calls` in the order they arrive, so a test can
 * check the sequence. Those are AddListEntry, busy, commands, selected count, SetDropAccepted and
 * StandardEnd. Session and Ui return references to the session and FakeUserInterface this object
 * owns.
 */
#pragma once
// A recording stand-in for the main window while a lister runs.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "FakeUserInterface.h"
#include "host/ListerHost.h"

namespace formats_test {

class FakeListerHost : public pellora::ListerHost {
public:
    struct Row {
        QString name, dir;
        double date;
        QString ratio, dateText, attr, size;
    };

    pellora::ArchiveSession& Session() override { return session; }
    pellora::UserInterface& Ui() override { return ui; }

    void AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                      const QString& dateText, const QString& attr, const QString& size) override
    {
        rows << Row{name, dir, date, ratio, dateText, attr, size};
        calls << "AddListEntry";
    }
    void AddContentsLine(const QString& line) override { contents << line; }
    // Position 0 puts the line first; a position equal to ContentsLineCount appends it.
    void InsertContentsLine(int position, const QString& line) override { contents.insert(position, line); }
    void ClearContents() override { contents.clear(); }
    int ContentsLineCount() const override { return int(contents.size()); }
    // Splits on CRLF only, so a bare "\n" stays inside a line. The lines are also appended to
    // contents, so ContentsLineCount includes them.
    void SetCommentText(const QString& text) override
    {
        comment = text.split(QStringLiteral("\r\n"));
        contents << comment;
    }
    void SetColumn(int column, const QString& columnCaption, int width) override
    {
        // A later call for the same column replaces the earlier caption and width.
        columns[column] = qMakePair(columnCaption, width);
    }
    void SetCaption(const QString& text) override { caption = text; }
    void SetStatusPanel(int panel, const QString& text) override { panels[panel] = text; }
    // Each call replaces the totals, so they always hold exactly the size text and then the ratio
    // text.
    void ShowTotals(const QString& sizeText, const QString& ratioText) override { totals = {sizeText, ratioText}; }
    void ShowSelectedCount() override { calls << "ShowSelectedCount"; }
    void SetBusy(bool on) override { calls << (on ? "SetBusy(true)" : "SetBusy(false)"); }
    void SetCommandsEnabled(bool on) override { calls << (on ? "Commands(true)" : "Commands(false)"); }
    void SetDropAccepted(bool accepted) override { dropAccepted = accepted; calls << "SetDropAccepted"; }
    void ProcessEvents() override {}
    void AddLastOutputLine(const QString& line) override { lastOutput << line; }
    // Counts only the AddListEntry rows, and ClearContents leaves them untouched.
    int RowCount() const override { return int(rows.size()); }
    void StandardEnd() override { calls << "StandardEnd"; }

    pellora::ArchiveSession session;
    FakeUserInterface ui;
    QList<Row> rows;
    QStringList calls, contents, comment, lastOutput, totals;
    QMap<int, QPair<QString, int>> columns;
    QMap<int, QString> panels;
    QString caption;
    // Stays true until a lister calls SetDropAccepted.
    bool dropAccepted = true;
};

}  // namespace formats_test

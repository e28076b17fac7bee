/*
 * Records each ListerHost call in public fields that tests inspect. Content calls append or
 * overwrite. Window-state calls also append a text entry to calls, so their order can be checked,
 * and CallsOf filters that log by function name.
 */
#include "support/RecordingListerHost.h"

#include <QRegularExpression>

namespace pellora::test {

namespace {

// OnOff("SetBusy", true) gives "SetBusy(true)", the form CallsOf cuts at the first '('.
QString OnOff(const char* call, bool on) {
    return QString::fromLatin1(call) + (on ? QStringLiteral("(true)") : QStringLiteral("(false)"));
}

}  // namespace

void RecordingListerHost::AddListEntry(const QString& name, const QString& dir, double date, const QString& ratio,
                                       const QString& dateText, const QString& attr, const QString& size) {
    rows.push_back({name, dir, date, ratio, dateText, attr, size});
}

void RecordingListerHost::AddContentsLine(const QString& line) { contents << line; }

void RecordingListerHost::InsertContentsLine(int position, const QString& line) { contents.insert(position, line); }

void RecordingListerHost::ClearContents() { contents.clear(); }

int RecordingListerHost::ContentsLineCount() const { return int(contents.size()); }

// Split into lines on any line end, as the main window does.
void RecordingListerHost::SetCommentText(const QString& text) {
    // \r\n comes first in the pattern so it counts as one break: "a\r\nb\nc" gives {"a","b","c"}.
    // Empty text gives an empty list, not {""}. The lines are also appended to contents after any
    // information lines.
    comment = text.isEmpty() ? QStringList() : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    contents << comment;
}

void RecordingListerHost::SetColumn(int column, const QString& columnCaption, int width) {
    // A later call for the same column replaces the caption and width.
    columns[column] = qMakePair(columnCaption, width);
}

void RecordingListerHost::SetCaption(const QString& text) { caption = text; }

void RecordingListerHost::SetStatusPanel(int panel, const QString& text) { status[panel] = text; }

void RecordingListerHost::ShowTotals(const QString& sizeText, const QString& ratioText) {
    totalsSize = sizeText;
    totalsRatio = ratioText;
    // totalsShown counts calls, while the strings hold only the last call's values.
    ++totalsShown;
}

void RecordingListerHost::ShowSelectedCount() {
    calls << QStringLiteral("ShowSelectedCount");
    ++selectedCountShown;
}

void RecordingListerHost::SetBusy(bool on) {
    calls << OnOff("SetBusy", on);
    busy.push_back(on);
}

void RecordingListerHost::SetCommandsEnabled(bool on) {
    calls << OnOff("SetCommandsEnabled", on);
    commands.push_back(on);
}

void RecordingListerHost::SetDropAccepted(bool accepted) {
    calls << OnOff("SetDropAccepted", accepted);
    drops.push_back(accepted);
    dropAccepted = accepted;
}

void RecordingListerHost::ProcessEvents() { ++processed; }

void RecordingListerHost::AddLastOutputLine(const QString& line) { lastOutput << line; }

int RecordingListerHost::RowCount() const { return int(rows.size()); }

void RecordingListerHost::ShowProgress(int maximum) {
    calls << QStringLiteral("ShowProgress(%1)").arg(maximum);
    progressVisible = true;
    progressMaximum = maximum;
}

void RecordingListerHost::SetProgress(int position) { progressPositions.push_back(position); }

void RecordingListerHost::HideProgress() {
    calls << QStringLiteral("HideProgress");
    progressVisible = false;
}

// StandardEnd is logged as one entry, but its effects are pushed straight to commands and busy
// with no "SetBusy" entry of their own, so CallsOf({"SetBusy"}) leaves it out.
void RecordingListerHost::StandardEnd() {
    calls << QStringLiteral("StandardEnd");
    ++standardEnds;
    commands.push_back(true);
    busy.push_back(true);
    ++selectedCountShown;
}

// "ShowProgress(10)" is matched by the name "ShowProgress"; entries without a '(', such as
// "StandardEnd", are matched whole.
QStringList RecordingListerHost::CallsOf(const QStringList& names) const {
    QStringList picked;
    for (const QString& call : calls)
        if (names.contains(call.section(QLatin1Char('('), 0, 0))) picked << call;
    return picked;
}

}  // namespace pellora::test

/*
 * Finds entries whose folder text contains ".." followed by a slash or backslash, and builds CR
 * LF-joined warning texts for them. EntryPathCheck counts every offender but keeps only the first
 * kNamedOffenders names for its text, so Reset belongs before each listing.
 */
#include "session/EntryPathCheck.h"

namespace pellora {
namespace {

const char* const kLine1 = "        !! WARNING !!";
const char* const kLine2 = "THIS ARCHIVE COULD BE MANIUPULATED !";
const char* const kLine4 = "     !! DO NOT EXTRACT !!";

}  // namespace

bool FolderClimbsOut(const QString& folder) {
    // One pass over the folder for both separators: this runs for every row of a listing.
    for (qsizetype at = folder.indexOf(QLatin1String("..")); at >= 0 && at + 2 < folder.size();
         at = folder.indexOf(QLatin1String(".."), at + 1)) {
        const QChar next = folder.at(at + 2);
        if (next == QLatin1Char('/') || next == QLatin1Char('\\')) return true;
    }
    return false;
}

QString PathWarningText(const QString& folder, const QString& name) {
    return QLatin1String(kLine1) + QStringLiteral("\r\n") + QLatin1String(kLine2) + QStringLiteral("\r\nFILE : ") +
           folder + name + QStringLiteral("\r\n") + QLatin1String(kLine4);
}

void EntryPathCheck::Reset() {
    count_ = 0;
    named_.clear();
}

bool EntryPathCheck::Check(const QString& folder, const QString& name) {
    if (!FolderClimbsOut(folder)) return false;
    // The list of names stops growing at the cap, but the count goes on.
    if (named_.size() < kNamedOffenders) named_ << folder + name;
    ++count_;
    return true;
}

QString EntryPathCheck::WarningText() const {
    if (count_ == 0) return {};
    QString text = QLatin1String(kLine1) + QStringLiteral("\r\n") + QLatin1String(kLine2);
    for (const QString& entry : named_) text += QStringLiteral("\r\nFILE : ") + entry;
    // With 25 offenders, 10 are named, followed by "... 15 more (25 entries in all)". With one
    // offender, the lines are the same as PathWarningText's.
    if (count_ > named_.size())
        text += QStringLiteral("\r\n... ") + QString::number(count_ - named_.size()) + QStringLiteral(" more (") +
                QString::number(count_) + QStringLiteral(" entries in all)");
    return text + QStringLiteral("\r\n") + QLatin1String(kLine4);
}

}  // namespace pellora

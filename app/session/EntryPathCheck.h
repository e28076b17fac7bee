#pragma once
#include <QString>
#include <QStringList>

namespace pellora {

// True when an entry's folder text climbs out of the extraction folder ("..\" or "../").
// Only the folder is examined; the name is not.
bool FolderClimbsOut(const QString& folder);

// The warning for one offending entry, lines joined by CR LF.
QString PathWarningText(const QString& folder, const QString& name);

// Collects the offending entries of one listing. A hostile archive can hold thousands of
// them; one modal box per entry would lock the user out, so the listing ends with one box
// that names the first offenders and how many there are in all.
class EntryPathCheck {
public:
    static constexpr int kNamedOffenders = 10;

    void Reset();
    // Runs the check on one entry; true when it offends.
    bool Check(const QString& folder, const QString& name);
    int OffenderCount() const { return count_; }
    // Empty when nothing offended; exactly the one-entry warning when one entry did.
    QString WarningText() const;

private:
    int count_ = 0;
    QStringList named_;  // "folder + name" of the first offenders
};

}  // namespace pellora

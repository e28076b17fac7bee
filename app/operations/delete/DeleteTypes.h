#pragma once
// What the delete window starts with and what it hands back.
#include <QString>
#include <QStringList>

#include "kinds/ArchiveKind.h"

namespace pellora {

enum class DeleteFiles { All, Selected, Wildcards };
enum class DeleteChapters { Last, All, Range };

struct DeleteWindowSetup {
    TArchiveKind kind = akNone;
    int selectedCount = 0;
    int chapterCount = 1;
};

struct DeleteChoice {
    DeleteFiles files = DeleteFiles::All;
    QStringList wildcards;  // one pattern per memo line
    DeleteChapters chapters = DeleteChapters::Last;
    int firstChapter = 1;
    int lastChapter = 1;
};

// The console command of a deletion: the text logged (password masked by the caller) and the
// argument vector the program is started with.
struct DeleteCommand {
    QString text;
    QStringList args;
};

// The command of JAR, ACE, RAR and 7-Zip. `switches` is `OperationSwitches` as text, with the
// same switches as arguments in `switchArgs`; `listFile` the delete list file "~jdel".
DeleteCommand BuildDeleteCommand(TArchiveKind kind, const DeleteChoice& choice, const QString& program,
                                 const QString& switches, const QStringList& switchArgs, const QString& archive,
                                 const QString& listFile);

}  // namespace pellora

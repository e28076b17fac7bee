#pragma once
// The state of one extraction (inside the operation's files only).
#include <QList>
#include <QString>
#include <QStringList>

#include "ExtractOperation.h"

namespace pellora {

struct ExtractOperation::Run {
    TArchiveKind kind = akNone;
    QString archive;
    QList<int> selectedRows;
    QString firstEntry;       // names the output file of GZIP, UUE and BZIP2
    QString program;          // console archiver of the kind
    bool overwriteAll = false;
    ExtractChoice choice;
    // `OperationSwitches` as text (what the archiver's command line reads) and the same
    // switches as separate arguments (what the program is given; a password with blanks
    // stays one argument).
    QString switches;
    QStringList switchArgs;

    void AddSwitch(const QString& text, const QStringList& args) {
        switches += text;
        switchArgs += args;
    }
    void PrefixSwitch(const QString& text, const QString& arg) {
        switches.prepend(text);
        switchArgs.prepend(arg);
    }
};

}  // namespace pellora

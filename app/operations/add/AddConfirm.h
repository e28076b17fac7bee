#pragma once
// The add window's confirmation without the window: the controls' starting state for a kind,
// the checks that keep the window open, the names and the switches of every kind.
#include <QString>

#include "AddTypes.h"

namespace pellora {

// The controls as the window shows them when it opens (also what a headless add confirms).
AddOptions DefaultAddOptions(const AddWindowSetup& setup);

// Runs the checks, builds the names and the switches. Empty text: confirmed, `plan` filled.
// Otherwise the message to show while the window stays open; `options` then holds what the
// window shows again (a refused password is cleared, a bad Cabinet ID is "0" again).
QString ConfirmAdd(const AddWindowSetup& setup, AddOptions& options, AddPlan& plan);

// The names of the add list, from the prepared names or the selection (step "Names").
QStringList AddNames(const AddWindowSetup& setup, const AddOptions& options);

// The add list file and the comment file in the private temporary folder.
QString AddListFile(const QString& tempFolder);
QString CommentFile(const QString& tempFolder);

}  // namespace pellora

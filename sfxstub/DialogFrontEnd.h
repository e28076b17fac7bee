// The stub's dialogs (extraction, next cabinet, overwrite, password) on an X display.
#pragma once
#include "Session.h"

namespace dorvex {

// True when an X display can be opened.
bool DisplayAvailable();

// Runs the extraction dialog and everything after it; returns the exit status.
int RunDialogFrontEnd(Session& session);

}  // namespace dorvex

// The stub on a terminal (questions on standard input and output) and without one (the
// script's defaults; nothing that needs an answer is done).
#pragma once
#include "Session.h"

namespace dorvex {

// Runs the whole dialog flow; returns the exit status (0 unpacked, 1 failed or cancelled).
int RunTextFrontEnd(Session& session, bool interactive);

}  // namespace dorvex

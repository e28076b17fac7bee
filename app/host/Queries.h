#pragma once
// The questions an operation asks while it runs, one object each: the back-end fills in what it
// asks, the user interface answers it (the window with a message box, a test from its script),
// and the back-end reads the answer. Every answer starts as the safe one, which is also what
// Escape or closing the box gives.
#include <QString>

#include "kinds/ArchiveKind.h"

namespace pellora {

// "... already exists ! Overwrite with: ... ?" (Yes, No, All).
struct OverwriteQuery {
    enum Answer { Yes, No, All };
    QString question;  // as the back-end words it
    QString existing;  // the file that would be replaced
    Answer answer = No;
};

// "... has CRC error ! Extract this file ?" (OK, Cancel).
struct CrcErrorQuery {
    QString question;
    QString file;
    bool extract = false;
};

// "Next Volume file not found ... Please change Disk" (OK, Cancel).
struct NextVolumeQuery {
    QString question;
    QString volume;        // the file the run looks for
    bool warning = false;  // shown as a warning rather than a question
    bool retry = false;    // OK: look for the volume again
};

// "Password": the password of the open archive (OK, Cancel unless the archive is protected).
struct PasswordQuery {
    TArchiveKind kind = akNone;      // the rule of OK depends on it (JAR: at least 8 characters)
    bool passwordProtected = false;  // the archive says so: Cancel is not offered
    bool asked = false;              // someone was there to answer
    QString password;                // empty: Cancel, or a password OK refused
};

}  // namespace pellora

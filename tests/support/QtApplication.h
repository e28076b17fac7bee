#pragma once
#include <QApplication>

// Window tests share one application object for the whole test program.
inline void EnsureQApplication() {
    static int argc = 1;
    static char name[] = "pellora";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

#pragma once
// The progress procedure of the LHA, ARJ and TAR libraries for one run: asked before each entry
// (and between blocks), it lets the window handle its events so that Esc reaches the run, and a
// cancelled run stops there. Extraction and test share it.
#include "ZuvArcs.h"
#include "session/MainController.h"

namespace pellora {

class CommonArchiverProgress {
public:
    // `cancelRequested` is the run's flag; it must outlive this object.
    CommonArchiverProgress(TZuvArchive& library, MainController& c, const bool& cancelRequested) : library_(library) {
        Current() = {&c, &cancelRequested};
        try {
            attached_ = library_.SetOwnerWindowEx(nullptr, &Ask);
        } catch (const EZuvArchiveError&) {  // a library without it runs to its end
        }
    }
    ~CommonArchiverProgress() {
        Current() = {};
        if (!attached_) return;
        try {
            library_.KillOwnerWindowEx(nullptr);
        } catch (const EZuvArchiveError&) {
        }
    }
    CommonArchiverProgress(const CommonArchiverProgress&) = delete;
    CommonArchiverProgress& operator=(const CommonArchiverProgress&) = delete;

private:
    // The run the library reports to (one at a time: the libraries are not reentrant).
    struct Run {
        MainController* c = nullptr;
        const bool* cancelRequested = nullptr;
    };
    static Run& Current() {
        static Run run;
        return run;
    }
    static BOOL Ask(HWND, unsigned, unsigned, void*) {
        const Run& run = Current();
        if (!run.c) return 1;
        run.c->ProcessEvents();
        return *run.cancelRequested ? 0 : 1;
    }

    TZuvArchive& library_;
    BOOL attached_ = 0;
};

}  // namespace pellora

#pragma once
#include "ZipMasterEvents.h"

namespace ziptest {

// A progress bar that remembers its state.
struct RecordingBar : pellora::ZipProgressBar {
    int maximum = 0, position = 0;
    bool visible = false;
    void SetMaximum(int m) override { maximum = m; }
    void SetPosition(int p) override { position = p; }
    void SetVisible(bool v) override { visible = v; }
};

}  // namespace ziptest

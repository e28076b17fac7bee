// The three file operations of "Change archive settings / SFX" as one program each run, so
// that they are timed as whole processes against their peers:
//   change_bench_tool cabsfx <stub> <cabinet> <output>
//   change_bench_tool zipsfx <stub> <zip> <output>
//   change_bench_tool split <zip> <target> <bytes per part>
#include <QCoreApplication>
#include <cstdio>

#include "CabinetSfxWriter.h"
#include "SfxScripts.h"
#include "ZipSfx.h"
#include "ZipSpanWriter.h"

using namespace pellora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 5 && a[1] == "cabsfx") {
        DorvexSettings s;
        s.caption = "Bench";
        s.command = "setup";
        return WriteCabinetSfx(a[2], CabinetSfxScript(s), a[3], a[4]).ok ? 0 : 1;
    }
    if (a.size() == 5 && a[1] == "zipsfx") {
        ZipSfxProperties p;
        p.SFXCaption = "Bench";
        p.SFXOptions = SFXAskCmdLine | SFXAskFiles | SFXNoSuccessMsg;
        return ConvertZipToSfx(a[3], a[2], p, a[4]) == 0 ? 0 : 1;
    }
    if (a.size() == 5 && a[1] == "split") return WriteSpannedCopy(a[2], a[3], a[4].toLongLong()).error == 0 ? 0 : 1;
    std::fprintf(stderr, "usage: change_bench_tool cabsfx|zipsfx|split ...\n");
    return 2;
}

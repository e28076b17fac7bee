// ZIP: the ZIP component reads every entry and checks its CRC, writing nothing.
#include "ScopedEvent.h"
#include "TestRun.h"
#include "ZipMaster.h"
#include "session/Backends.h"
#include "session/MainController.h"

namespace pellora {

void TestWithZipComponent(TestRun& run) {
    MainController& c = run.c;
    TZipMaster& zip = run.b.zip;
    // Encrypted entries: the password window, whatever is entered already.
    if (c.Session().Flags.EncryptedEntries) c.AskPassword();
    zip.Password = c.SessionPassword;
    zip.TempDir = c.TempFolder;

    {
        // The directory as it is now: a cut or damaged archive reads no entries, and that is
        // damage, never "Archive is OK". The list is not rebuilt for it.
        const ScopedEvent<decltype(zip.OnDirUpdate)> quietList(zip.OnDirUpdate, {});
        const ScopedEvent<decltype(zip.OnMessage)> quietMessages(zip.OnMessage, {});
        zip.SetZipFileName(run.archive);
    }
    if (zip.ErrCode() != ZipErrNone) {
        run.Log(zip.ErrMessage());
        c.Ui().ShowInfo(zip.ErrMessage());
        run.ShowLastOutputWindow();
        return;
    }
    const ScopedEvent<decltype(zip.OnPasswordError)> onPassword(
        zip.OnPasswordError, [&c](TZipMaster&, const QString&, QString& again) {
            c.SessionPassword.clear();  // it failed: never offered again
            if (!c.AskPassword()) return false;
            again = c.SessionPassword;
            return true;
        });
    zip.FSpecArgs = {QStringLiteral("*.*")};
    zip.ExtrOptions |= ExtrTest;
    zip.Extract();
    zip.ExtrOptions &= ~unsigned(ExtrTest);
    zip.FSpecArgs.clear();
    zip.Password.clear();
    if (zip.ErrCode() == ZipErrCancelled) return;  // the user's own: no verdict
    const int failed = zip.Count() - zip.SuccessCnt();
    if (failed > 0)
        run.ReportCrcErrors(failed, false);
    else
        run.ReportOk();
}

}  // namespace pellora

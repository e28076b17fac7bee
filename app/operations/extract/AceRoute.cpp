// Extraction through the ACE library.
#include "AceCallbacks.h"
#include "ExtractJob.h"
#include "ExtractRoute.h"
#include "UnAceV2.h"
#include "session/MainController.h"
#include "settings/languageunit.h"

namespace pellora {

namespace {

// What the ACE callbacks need, answered by the main window and the extract window.
class AceHostOfController : public AceHost {
public:
    AceHostOfController(MainController& c, ExtractUi& ui) : c_(c), ui_(ui) {}
    int ShowMessageBox(const QString& text, int kind, unsigned buttons) override {
        return c_.Ui().ShowMessageBox(text, kind, 0, buttons);
    }
    bool AskPassword(QString& password) override { return ui_.AskPassword(password); }
    void AddLastOutputLine(const QString& line) override { c_.AddLastOutputLine(line); }
    void AddListEntry(const AceListRow&) override {}
    void AddContentsLine(const QString& line) override { c_.AddContentsLine(line); }
    void SetCaption(const QString& caption) override { c_.SetCaption(caption); }
    void SetStatusText(const QString& text) override { c_.SetStatusPanel(1, text); }
    // Progress values are clamped to `INT32_MAX` because the window takes an `int`; negative
    // values pass through unchanged.
    void SetProgressMax(std::int64_t max) override { ui_.SetProgressMax(int(qMin<std::int64_t>(max, INT32_MAX))); }
    void SetProgressPosition(std::int64_t p) override {
        ui_.SetProgressPosition(int(qMin<std::int64_t>(p, INT32_MAX)));
    }
    void ProcessEvents() override { c_.ProcessEvents(); }
    void Answer(OverwriteQuery& query) override { c_.Ui().Answer(query); }
    void Answer(NextVolumeQuery& query) override { c_.Ui().Answer(query); }
    QString Text(const char* section, const char* key, const char* english) override {
        return Tr(section, key, english);
    }

private:
    MainController& c_;
    ExtractUi& ui_;
};

}  // namespace

// This host is made the current ACE host for the call and the previous one is restored afterwards,
// including when the library cannot be loaded. Callbacks made during `AceExtract` therefore reach
// this job's controller and window.
void AceRoute::Extract(ExtractJob& job) const {
    AceHostOfController host(job.c, job.ui);
    AceHost* previous = CurrentAceHost();
    SetAceHost(&host);
    const QString folder =
        job.context.aceLibraryFolder.isEmpty() ? DefaultAceLibraryFolder() : job.context.aceLibraryFolder;
    if (EnsureAceLibrary(host, folder, job.c.TempFolder)) {
        job.ui.SetProgressVisible(true);
        AceSessionState& st = AceState();
        // -1 when all files were chosen, otherwise the number of names in the list.
        st.AceFilesLeft = job.choice.allFiles ? -1 : int(job.filelistbox.size());
        st.AceCrcErrors = 0;
        st.OverwriteAll = job.overwriteAll;
        st.CancelRequested = false;
        QString names;
        // Each name is followed by a carriage return (character 13), and the job's list is emptied
        // once it has been handed over.
        for (const QString& n : job.filelistbox) names += n + QChar(13);
        job.filelistbox.clear();
        // The session password is passed only when the archive is flagged as password protected;
        // otherwise the password is empty.
        const QString password = job.c.Session().Flags.PasswordProtected ? job.c.SessionPassword : QString();
        const int result = AceExtract(job.archive, job.target, password, names, !job.choice.useFolder);
        // A result of 255 suppresses the CRC report; otherwise any CRC errors are shown, logged
        // and the last output window is opened.
        if (result != 255 && st.AceCrcErrors > 0) {
            const QString text = QString::number(st.AceCrcErrors) + QStringLiteral(" ") +
                                 Tr("Mainmessages", "30", "file(s) has CRC error") + QStringLiteral(" !");
            job.c.Ui().ShowInfo(text);
            job.Log(text);
            job.ui.ShowLastOutputWindow();
        }
    }
    SetAceHost(previous);
}

}  // namespace pellora

/*
 * Runs the self-extractor on a terminal. TextPrompts answers the Session's questions from standard
 * input and prints messages and the log. RunTextFrontEnd shows the title and text, then asks for
 * the folder, the file choice, overwriting and running until AcceptDestination succeeds. It then
 * installs a SIGINT handler that asks the Session to break, unpacks, and either runs the commands
 * or reports the result. Without interactive input every question takes its default and the
 * commands never run.
 */
#include "TextFrontEnd.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "FileChoice.h"
#include "Texts.h"

namespace dorvex {

namespace {

// Set just before the handler is installed; the handler only writes through it.
std::atomic<int>* g_breakRequest = nullptr;

void OnInterrupt(int) {
    // Only moves 0 to 1, so repeated interrupts while the question is open change nothing.
    if (g_breakRequest && g_breakRequest->load() == 0) g_breakRequest->store(1);
}

// The "&" marks of dialog captions mean nothing on a terminal.
std::string Plain(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        // A single "&" before another character is dropped, and "&&" keeps one. "&Next" becomes
        // "Next", and "a&&b" becomes "a&b".
        if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
        out += caption[i];
    }
    return out;
}

// Control characters could hide or rewrite what the terminal shows.
std::string Visible(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Bytes 0x80 and above pass, so UTF-8 shows unchanged. ESC prints as \x1B and DEL as \x7F.
        if (c == '\n' || c == '\t' || c >= 0x20) {
            if (c != 0x7F) {
                out += char(c);
                continue;
            }
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    }
    return out;
}

class TextPrompts : public Prompts {
public:
    explicit TextPrompts(bool interactive) : interactive_(interactive) {}

    // A line from standard input; nothing at its end or without a terminal.
    std::optional<std::string> Ask(const std::string& question) {
        // Once input has ended, each later question gets nothing without reading again.
        if (!interactive_ || ended_) return std::nullopt;
        std::cout << Visible(question) << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            ended_ = true;
            std::cout << "\n";
            return std::nullopt;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

    bool YesNo(const std::string& question, bool byDefault) {
        for (;;) {
            auto a = Ask(question + (byDefault ? " [Y/n] " : " [y/N] "));
            // An empty line or ended input takes the default; an answer not starting with y or n
            // asks again.
            if (!a || a->empty()) return byDefault;
            if ((*a)[0] == 'y' || (*a)[0] == 'Y') return true;
            if ((*a)[0] == 'n' || (*a)[0] == 'N') return false;
        }
    }

    void Message(Icon icon, const std::string& text) override {
        const char* kind = icon == Icon::error ? "error" : icon == Icon::warning ? "warning" : "information";
        std::cerr << texts::kCaption << ": " << kind << ": " << Visible(text) << std::endl;
    }

    bool Question(const std::string& text) override { return YesNo(text, true); }

    OverwriteChoice Overwrite(const std::string& text, const std::string& target, std::string& renamed) override {
        if (!interactive_) return OverwriteChoice::skip;  // nobody to ask: the existing file stays
        std::cout << Visible(text) << "\n";
        for (;;) {
            auto a = Ask("[O]verwrite, overwrite [a]ll, [s]kip, s[k]ip all, [r]ename, [c]ancel? ");
            // With a terminal, Ask fails only once input has ended, so this gives skip.
            if (!a) return ended_ ? OverwriteChoice::skip : OverwriteChoice::overwrite;
            // The | 0x20 lower-cases letters, so "O" counts as "o"; an empty line means overwrite.
            char c = a->empty() ? 'o' : char((*a)[0] | 0x20);
            switch (c) {
                case 'o':
                    return OverwriteChoice::overwrite;
                case 'a':
                    return OverwriteChoice::overwriteAll;
                case 's':
                    return OverwriteChoice::skip;
                case 'k':
                    return OverwriteChoice::skipAll;
                case 'c':
                    return OverwriteChoice::cancel;
                case 'r': {
                    auto name = Ask("Rename to [" + target + "]: ");
                    if (!name || name->empty()) continue;  // cancelling the name keeps the question open
                    // An absolute answer is used as is; otherwise it goes beside the target, so
                    // "/d/x.txt" with "y.txt" gives "/d/y.txt".
                    renamed = (*name)[0] == '/' ? *name : FolderOf(target) + *name;
                    return OverwriteChoice::rename;
                }
                default:
                    break;
            }
        }
    }

    std::optional<std::string> NextCabinet(const std::string& expectedPath, const std::string& text, const std::string&,
                                           const CheckCabinet& check) override {
        if (!interactive_) return std::nullopt;
        std::cout << Visible(text) << "\n";
        for (;;) {
            auto a = Ask(Plain(texts::kNextCabinetLabel) + " [" + expectedPath + "] ");
            if (!a) return std::nullopt;
            // An empty answer takes the expected path. check returns empty text when the cabinet
            // fits; otherwise the problem is shown and the question repeats.
            std::string path = a->empty() ? expectedPath : *a;
            std::string problem = check(path);
            if (problem.empty()) return path;
            Message(Icon::warning, problem);
        }
    }

    std::optional<std::string> Password() override {
        if (!interactive_) return std::nullopt;
        termios old{};
        // Echo is turned off only when standard input is a terminal whose settings could be read.
        // The old settings come back before returning, and the unechoed Enter gets its line break
        // printed.
        bool tty = isatty(0) && tcgetattr(0, &old) == 0;
        if (tty) {
            termios quiet = old;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(0, TCSAFLUSH, &quiet);
        }
        auto a = Ask(Plain(texts::kPasswordLabel) + " ");
        if (tty) {
            tcsetattr(0, TCSAFLUSH, &old);
            std::cout << "\n";
        }
        return a;
    }

    std::optional<std::string> SaveAs(const std::string& target) override {
        // Without a terminal, Ask gives nothing, so saving is declined.
        auto a = Ask("Save as [" + target + "]: ");
        if (!a || a->empty()) return std::nullopt;
        return (*a)[0] == '/' ? *a : FolderOf(target) + *a;
    }

    void LogChanged(const std::string&, const std::string& appended) override {
        // Only the new text is printed, so trimming the log never reprints older lines.
        std::cout << Visible(appended) << std::flush;
    }

    void Pump(double waitSeconds) override {
        // Pump(0), as CheckBreak calls it, returns at once.
        if (waitSeconds > 0) usleep(useconds_t(waitSeconds * 1e6));
    }

private:
    bool interactive_;
    bool ended_ = false;
};

// The entries to unpack: asked until the answer names entries; "?" lists them first.
void ChooseFiles(TextPrompts& prompts, Session& session) {
    const std::vector<ListedEntry>& entries = session.Entries();
    // With no readable entries, no choice is made and everything unpacks.
    if (entries.empty()) return;
    for (;;) {
        auto a = prompts.Ask(std::string(texts::kFilesQuestion) + " [all] ");
        if (!a) return;  // the input ended: everything
        if (*a == "?") {
            for (size_t i = 0; i < entries.size(); ++i) std::cout << EntryListLine(i + 1, entries[i]) << "\n";
            continue;
        }
        std::string problem;
        if (auto chosen = ParseFileChoice(*a, entries, problem)) {
            session.ChooseEntries(std::move(*chosen));
            return;
        }
        prompts.Message(Icon::warning, problem);
    }
}

}  // namespace

int RunTextFrontEnd(Session& session, bool interactive) {
    TextPrompts prompts(interactive);
    session.SetPrompts(&prompts);
    const SfxScript& s = session.Script();
    std::cout << Visible(s.title.value_or(texts::kCaption)) << "\n\n" << Visible(session.InitialText()) << "\n\n";

    std::string destination = session.DefaultDestination().value_or(".");
    bool overTicked = s.overPreset;
    bool runTicked = true;
    for (;;) {
        // With the path hidden, the default folder is used without asking.
        if (!s.hidePath) {
            auto a = prompts.Ask(Plain(s.prompt.value_or(texts::kPrompt)) + " [" + destination + "] ");
            if (a && !a->empty()) destination = *a;
        }
        if (interactive && session.OffersFileChoice()) ChooseFiles(prompts, session);
        // The default is the preset or the previous answer, so a retry keeps the last choice.
        if (!s.hideOver) overTicked = prompts.YesNo(Plain(s.overText.value_or(texts::kOverText)) + "?", overTicked);
        // Every command is listed above; the question is asked even when the script hides the box.
        if (!s.runs.empty()) runTicked = prompts.YesNo(Plain(session.RunBoxCaption()) + "?", true);
        // commandsSeen is the interactive flag, so without a terminal the commands never run.
        Session::Accept a = session.AcceptDestination(destination, runTicked, overTicked, interactive);
        if (a == Session::Accept::ok) break;
        if (a == Session::Accept::empty) {
            prompts.Message(Icon::warning, texts::kEnterDestination);
        } else {
            prompts.Message(s.hidePath ? Icon::error : Icon::warning, texts::kWrongDestination);
            // A hidden path leaves the user no way to type another folder, so the run ends.
            if (s.hidePath) return 1;
        }
        if (!interactive) return 1;  // nobody can give another answer
        destination = session.DefaultDestination().value_or(".");
    }

    // The handler is installed only after the folder is accepted. An interrupt during the
    // questions therefore keeps the default SIGINT action, which ends the program.
    g_breakRequest = &session.breakRequest;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);

    bool ok = session.Unpack(prompts);
    std::cout << "\n";
    // After running the commands, no success message is shown.
    if (ok && session.RunAfter()) {
        session.RunStep(prompts);
        std::cout << "\n";
        return 0;
    }
    if (ok) {
        if (session.ShowsSuccessMessage()) prompts.Message(Icon::information, session.SuccessMessage());
    } else {
        prompts.Message(Icon::warning, texts::kExtractingError);
    }
    return ok ? 0 : 1;
}

}  // namespace dorvex

/*
 * Provides the FLTK front end of the stub. ExtractionDialog is the main window and also implements
 * Prompts, so the Session calls back into it for messages, questions, overwrite, next-cabinet,
 * password and save-as dialogs while it unpacks. Run waits for OK, then calls Session::Unpack on
 * the same thread; the window stays responsive because the session calls Pump and LogChanged. Each
 * smaller dialog is a stack window shown by RunModal, with callbacks writing into a local Ctx
 * struct passed as callback data. RunDialogFrontEnd sets FLTK options and runs the main dialog,
 * and DisplayAvailable only checks that an X display opens.
 */
#include "DialogFrontEnd.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "FileChoice.h"
#include "Texts.h"

namespace dorvex {

namespace {

// Dialog units of the defined layouts, turned into pixels.
int Dx(int units) { return units * 7 / 4; }
// Integer arithmetic: Dx(260) = 455 and Dy(100) = 200 pixels.
int Dy(int units) { return units * 2; }

constexpr int kFontSize = 12;
constexpr int kFileListHeight = 170;  // the ZIP self-extractor's list of entries to unpack

// Labels with text from the script: "@" would start a symbol.
std::string LabelText(const std::string& text) {
    // Example: "a@b" becomes "a@@b", which FLTK shows as "a@b".
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

// Returns once a callback or the close box hides the window. set_modal keeps other windows from
// taking input in the meantime.
void RunModal(Fl_Window* w) {
    w->set_modal();
    w->show();
    while (w->shown()) Fl::wait();
}

void ShowMessage(Icon icon, const std::string& text) {
    // Also on standard error, for whoever started the program from a terminal.
    const char* kind = icon == Icon::error ? "error" : icon == Icon::warning ? "warning" : "information";
    std::fprintf(stderr, "%s: %s: %s\n", texts::kCaption, kind, text.c_str());
    fl_message_title(texts::kCaption);
    // Information uses fl_message; warnings and errors both use fl_alert.
    if (icon == Icon::information)
        fl_message("%s", text.c_str());
    else
        fl_alert("%s", text.c_str());
}

bool AskYesNo(const std::string& text) {
    fl_message_title(texts::kCaption);
    // Button 0 is No and button 1 is Yes. Any answer but Yes, including closing the box, counts as
    // no.
    return fl_choice("%s", fl_no, fl_yes, nullptr, text.c_str()) == 1;
}

std::optional<std::string> ChooseFile(const char* title, const std::string& start, const std::string& filter,
                                      bool save) {
    Fl_Native_File_Chooser chooser;
    chooser.title(title);
    chooser.type(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
    if (save) chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
    chooser.filter(filter.c_str());
    chooser.preset_file(start.c_str());
    // The chooser opens in the folder of `start`, with its name preset.
    std::string folder = FolderOf(start);
    chooser.directory(folder.c_str());
    // show() returns 0 only when a file was picked. Cancel and errors give nothing.
    if (chooser.show() != 0 || !chooser.filename()) return std::nullopt;
    return std::string(chooser.filename());
}

class ReadOnlyText : public Fl_Text_Display {
public:
    ReadOnlyText(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) {
        buffer(&buffer_);
        wrap_mode(WRAP_AT_BOUNDS, 0);
        textsize(kFontSize);
    }
    // The display lets go of the buffer before the buffer goes.
    ~ReadOnlyText() override { buffer(nullptr); }
    // Shows `text` from its start, or from its end for a growing log.
    void Set(const std::string& text, bool atEnd = true) {
        buffer_.text(text.c_str());
        // Moving the insert position to the end and showing it scrolls a growing log to its last
        // line.
        insert_position(atEnd ? buffer_.length() : 0);
        if (atEnd)
            show_insert_position();
        else
            scroll(0, 0);
    }

private:
    Fl_Text_Buffer buffer_;
};

// ---- dialog 300: overwrite -----------------------------------------------------------------

OverwriteChoice AskOverwriteDialog(const std::string& text, const std::string& target, std::string& renamed) {
    // Widgets created with new while the window is the current group become its children and are
    // deleted with it.
    Fl_Double_Window w(Dx(330), Dy(120), texts::kCaption);
    ReadOnlyText message(10, 10, w.w() - 20, w.h() - 60);
    message.Set(text);
    struct Choice {
        const char* label;
        OverwriteChoice value;
    } choices[] = {{"&Overwrite", OverwriteChoice::overwrite}, {"Overwrite &all", OverwriteChoice::overwriteAll},
                   {"&Skip", OverwriteChoice::skip},           {"S&kip all", OverwriteChoice::skipAll},
                   {"&Rename", OverwriteChoice::rename},       {"&Cancel", OverwriteChoice::cancel}};
    OverwriteChoice result = OverwriteChoice::cancel;
    bool chosen = false;
    // Six buttons with five 5-pixel gaps fill the width inside the 10-pixel margins. Example:
    // Dx(330) = 577 gives (577 - 20 - 25) / 6 = 88.
    int bw = (w.w() - 20 - 5 * 5) / 6;
    struct Ctx {
        Fl_Window* w;
        OverwriteChoice* result;
        bool* chosen;
        OverwriteChoice value;
    };
    // Each button gets its own Ctx carrying its choice. unique_ptr keeps each address stable while
    // the vector grows.
    std::vector<std::unique_ptr<Ctx>> contexts;
    for (int i = 0; i < 6; ++i) {
        // The first button is a Return button, so Enter chooses Overwrite.
        Fl_Button* b = i == 0 ? new Fl_Return_Button(10 + i * (bw + 5), w.h() - 40, bw, 28, choices[i].label)
                              : new Fl_Button(10 + i * (bw + 5), w.h() - 40, bw, 28, choices[i].label);
        b->labelsize(kFontSize);
        contexts.push_back(std::make_unique<Ctx>(Ctx{&w, &result, &chosen, choices[i].value}));
        b->callback(
            [](Fl_Widget*, void* p) {
                auto* c = static_cast<Ctx*>(p);
                *c->result = c->value;
                *c->chosen = true;
                c->w->hide();
            },
            contexts.back().get());
    }
    w.end();
    w.callback([](Fl_Widget* win, void*) { win->hide(); });  // the close box cancels
    for (;;) {
        // Reset on every pass, so closing the window after a cancelled rename counts as cancel,
        // not as the old choice.
        chosen = false;
        RunModal(&w);
        if (!chosen) return OverwriteChoice::cancel;
        if (result != OverwriteChoice::rename) return result;
        std::string name = NameOf(target);
        size_t dot = name.rfind('.');
        // The first filter matches the target's extension: "a.txt" gives "*.txt", and a name
        // without a dot gives "*".
        std::string filter =
            "*" + (dot == std::string::npos ? std::string() : name.substr(dot)) + "\tAll files (*.*)\t*";
        auto chosenName = ChooseFile("", target, filter, true);
        if (!chosenName) continue;  // cancelling the save dialog keeps this one open
        renamed = *chosenName;
        return OverwriteChoice::rename;
    }
}

// ---- dialog 200: next cabinet --------------------------------------------------------------

std::optional<std::string> AskNextCabinetDialog(const std::string& expectedPath, const std::string& text,
                                                const std::string& expectedName, const Prompts::CheckCabinet& check) {
    Fl_Double_Window w(Dx(260), Dy(100), texts::kCaption);
    ReadOnlyText info(10, 10, w.w() - 20, Dy(40));
    info.Set(text);
    Fl_Input path(10, Dy(40) + 36, w.w() - 60, 26, texts::kNextCabinetLabel);
    path.align(FL_ALIGN_TOP_LEFT);
    path.labelsize(kFontSize);
    path.value(expectedPath.c_str());
    Fl_Button browse(w.w() - 45, Dy(40) + 36, 35, 26, ".&..");
    Fl_Return_Button ok(w.w() - 190, w.h() - 38, 85, 28, "OK");
    Fl_Button cancel(w.w() - 95, w.h() - 38, 85, 28, "Cancel");
    w.end();
    enum Answer { none, okPressed, cancelled };
    Answer answer = none;
    struct Ctx {
        Fl_Window* w;
        Fl_Input* path;
        Answer* answer;
        std::string filter;
    } ctx{&w, &path, &answer, expectedName + "\tAll files (*.*)\t*"};
    ok.callback(
        [](Fl_Widget*, void* p) {
            auto* c = static_cast<Ctx*>(p);
            *c->answer = okPressed;
            c->w->hide();
        },
        &ctx);
    cancel.callback(
        [](Fl_Widget*, void* p) {
            auto* c = static_cast<Ctx*>(p);
            *c->answer = cancelled;
            c->w->hide();
        },
        &ctx);
    // The close box counts as Cancel.
    w.callback(
        [](Fl_Widget*, void* p) {
            auto* c = static_cast<Ctx*>(p);
            *c->answer = cancelled;
            c->w->hide();
        },
        &ctx);
    browse.callback(
        [](Fl_Widget*, void* p) {
            auto* c = static_cast<Ctx*>(p);
            // Browsing starts from whatever is typed in the field; a choice replaces it.
            if (auto f = ChooseFile(texts::kSelectNextCabinet, c->path->value(), c->filter, false))
                c->path->value(f->c_str());
        },
        &ctx);
    for (;;) {
        answer = none;
        RunModal(&w);
        if (answer != okPressed) return std::nullopt;
        std::string chosen = path.value();
        std::string problem = check(chosen);
        // `check` returns an empty string for an acceptable cabinet. Otherwise its text is shown
        // and the dialog reopens with the path as typed.
        if (problem.empty()) return chosen;
        ShowMessage(Icon::warning, problem);
    }
}

// ---- dialog 400: password ------------------------------------------------------------------

std::optional<std::string> AskPasswordDialog() {
    Fl_Double_Window w(Dx(200), Dy(57), texts::kCaption);
    Fl_Input edit(10, 30, w.w() - 20, 26, texts::kPasswordLabel);
    edit.align(FL_ALIGN_TOP_LEFT);
    edit.labelsize(kFontSize);
    edit.type(FL_SECRET_INPUT);
    edit.maximum_size(255);
    Fl_Check_Button hidden(10, 62, 150, 22, texts::kHiddenText);
    // Ticked from the start to match FL_SECRET_INPUT set above.
    hidden.value(1);
    hidden.labelsize(kFontSize);
    Fl_Return_Button ok(w.w() - 190, w.h() - 36, 85, 28, "OK");
    Fl_Button cancel(w.w() - 95, w.h() - 36, 85, 28, "Cancel");
    w.end();
    bool accepted = false;
    struct Ctx {
        Fl_Window* w;
        Fl_Input* edit;
        bool* accepted;
    } ctx{&w, &edit, &accepted};
    hidden.callback(
        [](Fl_Widget* b, void* p) {
            auto* c = static_cast<Ctx*>(p);
            // Toggling switches the field between hidden and plain text and gives focus back to
            // it.
            c->edit->type(static_cast<Fl_Check_Button*>(b)->value() ? FL_SECRET_INPUT : FL_NORMAL_INPUT);
            c->edit->redraw();
            c->edit->take_focus();
        },
        &ctx);
    ok.callback(
        [](Fl_Widget*, void* p) {
            auto* c = static_cast<Ctx*>(p);
            *c->accepted = true;
            c->w->hide();
        },
        &ctx);
    // Cancel and the close box both leave `accepted` false, so the answer is nothing.
    cancel.callback([](Fl_Widget*, void* p) { static_cast<Ctx*>(p)->w->hide(); }, &ctx);
    edit.take_focus();
    RunModal(&w);
    if (!accepted) return std::nullopt;
    return std::string(edit.value());
}

// ---- dialog 100: extraction ----------------------------------------------------------------

class ExtractionDialog : public Prompts {
public:
    // Registers itself as the session's Prompts before any unpacking can start. All widgets are
    // children of window_ and are freed by the destructor's delete.
    explicit ExtractionDialog(Session& session) : session_(session) {
        session.SetPrompts(this);
        const SfxScript& s = session.Script();
        // FLTK keeps the label pointer rather than a copy, so every label string lives in a member
        // for the dialog's lifetime.
        title_ = LabelText(s.title.value_or(texts::kCaption));
        const bool choice = session.OffersFileChoice() && !session.Entries().empty();
        // The window is 280 pixels high without the list and 450 with it.
        const int listHeight = choice ? kFileListHeight : 0;
        window_ = new Fl_Double_Window(Dx(260), Dy(100) + 80 + listHeight, title_.c_str());
        const int W = window_->w();
        text_ = new ReadOnlyText(10, 10, W - 20, Dy(60));
        text_->Set(session.InitialText(), false);
        int y = Dy(60) + 16;
        if (choice) {
            // The entries to unpack, every one ticked.
            files_ = new Fl_Check_Browser(10, y + 22, W - 20, listHeight - 30, texts::kFilesLabel);
            files_->align(FL_ALIGN_TOP_LEFT);
            files_->labelsize(kFontSize);
            files_->textsize(kFontSize);
            // Mouse only: the browser's keys would tick and untick entries as the selection
            // moves, and Return would untick the last one clicked instead of pressing OK.
            files_->clear_visible_focus();
            // Every entry is added ticked, in session order. OkPressed relies on that order when
            // it maps the browser's 1-based rows back to entries.
            for (const ListedEntry& e : session.Entries()) files_->add(ShownEntryName(e).c_str(), 1);
            allFiles_ = new Fl_Button(W - 140, y, 62, 20, texts::kAllFiles);
            noFiles_ = new Fl_Button(W - 72, y, 62, 20, texts::kNoFiles);
            allFiles_->labelsize(kFontSize);
            noFiles_->labelsize(kFontSize);
            allFiles_->callback([](Fl_Widget*, void* p) { static_cast<Fl_Check_Browser*>(p)->check_all(); }, files_);
            noFiles_->callback([](Fl_Widget*, void* p) { static_cast<Fl_Check_Browser*>(p)->check_none(); }, files_);
            y += listHeight;
        }
        promptText_ = LabelText(s.prompt.value_or(texts::kPrompt));
        destination_ = new Fl_Input(10, y + 22, W - 60, 26, promptText_.c_str());
        destination_->align(FL_ALIGN_TOP_LEFT);
        destination_->labelsize(kFontSize);
        destination_->textsize(kFontSize);
        browse_ = new Fl_Button(W - 45, y + 22, 35, 26, ".&..");
        int rows = y + 56;
        overText_ = LabelText(s.overText.value_or(texts::kOverText));
        over_ = new Fl_Check_Button(10, rows, W - 210, 22, overText_.c_str());
        over_->labelsize(kFontSize);
        runText_ = LabelText(session.RunBoxCaption());
        run_ = new Fl_Check_Button(10, rows + 24, W - 210, 22, runText_.c_str());
        run_->labelsize(kFontSize);
        okText_ = LabelText(s.idok.value_or("OK"));
        ok_ = new Fl_Return_Button(W - 190, window_->h() - 38, 85, 28, okText_.c_str());
        cancel_ = new Fl_Button(W - 95, window_->h() - 38, 85, 28, "Cancel");
        window_->end();

        // The run box starts ticked whenever it is shown.
        if (session.RunBoxShown())
            run_->value(1);
        else
            run_->hide();
        if (s.overPreset) over_->value(1);
        if (s.hideOver) over_->hide();
        // When the overwrite box is hidden, the run box moves up into its place.
        if (!over_->visible() && run_->visible()) run_->position(over_->x(), over_->y());
        if (s.hidePath) {
            destination_->hide();
            browse_->hide();
            // With the path hidden, the text grows down to where the destination field ended, and
            // OK takes the focus.
            text_->size(text_->w(), destination_->y() + destination_->h() - text_->y());
            ok_->take_focus();
        } else {
            // "." is used when the session offers no default.
            destination_->value(session.DefaultDestination().value_or(".").c_str());
        }

        ok_->callback([](Fl_Widget*, void* p) { static_cast<ExtractionDialog*>(p)->OkPressed(); }, this);
        cancel_->callback([](Fl_Widget*, void* p) { static_cast<ExtractionDialog*>(p)->CancelPressed(); }, this);
        window_->callback([](Fl_Widget*, void* p) { static_cast<ExtractionDialog*>(p)->CancelPressed(); }, this);
        browse_->callback([](Fl_Widget*, void* p) { static_cast<ExtractionDialog*>(p)->Browse(); }, this);
    }

    ~ExtractionDialog() override { delete window_; }

    // Returns 1 if the window is closed or cancelled before OK. Otherwise it unpacks on this
    // thread, and the window keeps answering through Pump.
    int Run() {
        window_->show();
        while (window_->shown() && !start_) Fl::wait();
        if (!start_) return 1;  // cancelled before unpacking
        bool ok = session_.Unpack(*this);
        // When a run step follows, the success message is not shown.
        if (ok && session_.RunAfter()) {
            session_.RunStep(*this);
            return 0;
        }
        if (ok) {
            if (session_.ShowsSuccessMessage()) ShowMessage(Icon::information, session_.SuccessMessage());
        } else {
            ShowMessage(Icon::warning, texts::kExtractingError);
        }
        return ok ? 0 : 1;
    }

    // Prompts
    void Message(Icon icon, const std::string& text) override { ShowMessage(icon, text); }
    bool Question(const std::string& text) override { return AskYesNo(text); }
    OverwriteChoice Overwrite(const std::string& text, const std::string& target, std::string& renamed) override {
        return AskOverwriteDialog(text, target, renamed);
    }
    std::optional<std::string> NextCabinet(const std::string& expectedPath, const std::string& text,
                                           const std::string& expectedName, const CheckCabinet& check) override {
        return AskNextCabinetDialog(expectedPath, text, expectedName, check);
    }
    std::optional<std::string> Password() override { return AskPasswordDialog(); }
    std::optional<std::string> SaveAs(const std::string& target) override {
        return ChooseFile("", target, "All files (*.*)\t*", true);
    }
    void LogChanged(const std::string& log, const std::string&) override {
        // Zero wait: events are handled only if 30 ms have passed since the last pump.
        text_->Set(log);
        Pump(0);
    }
    // A positive wait blocks in Fl::wait for up to that long. Zero only checks pending events, at
    // most once per 30 ms. Example: log updates every 5 ms give about one check in six.
    void Pump(double waitSeconds) override {
        // Time-sliced: the window stays responsive without costing anything per block.
        auto now = std::chrono::steady_clock::now();
        if (waitSeconds > 0) {
            Fl::wait(waitSeconds);
        } else if (now - lastPump_ > std::chrono::milliseconds(30)) {
            Fl::check();
        } else {
            return;
        }
        lastPump_ = std::chrono::steady_clock::now();
    }

private:
    void OkPressed() {
        const SfxScript& s = session_.Script();
        if (files_) {
            // The browser's rows are 1-based, while the vector is 0-based.
            std::vector<bool> chosen(size_t(files_->nitems()));
            for (int i = 1; i <= files_->nitems(); ++i) chosen[size_t(i - 1)] = files_->checked(i) != 0;
            session_.ChooseEntries(std::move(chosen));
        }
        std::string dest = s.hidePath ? session_.DefaultDestination().value_or(".") : destination_->value();
        bool overTicked = over_->visible() && over_->value();
        Session::Accept a = session_.AcceptDestination(dest, run_->visible() && run_->value(), overTicked, true);
        // An empty destination leaves the window open for another try.
        if (a == Session::Accept::empty) {
            ShowMessage(Icon::warning, texts::kEnterDestination);
            return;
        }
        if (a == Session::Accept::wrong) {
            ShowMessage(s.hidePath ? Icon::error : Icon::warning, texts::kWrongDestination);
            // With the path hidden, the user cannot correct it, so the window closes. Run then
            // sees start_ still false and returns 1.
            if (s.hidePath) window_->hide();
            return;
        }
        // Turns the window into a progress view. The run box stays visible but inactive, and the
        // text fills the space down to it, or to just above the buttons.
        ok_->hide();
        cancel_->take_focus();
        destination_->hide();
        browse_->hide();
        if (files_) {
            files_->hide();
            allFiles_->hide();
            noFiles_->hide();
        }
        over_->hide();
        run_->deactivate();
        text_->size(text_->w(), (run_->visible() ? run_->y() - 4 : window_->h() - 48) - text_->y());
        // caption_ keeps the label string alive, because FLTK stores only its pointer.
        caption_ = LabelText(session_.Log());
        window_->label(caption_.c_str());
        text_->Set(session_.Log());
        window_->redraw();
        // This ends the waiting loop in Run, which then starts unpacking.
        start_ = true;
    }

    void CancelPressed() {
        // While unpacking, Cancel or the close box only requests a break, once, and the window
        // stays open. After unpacking ends, they do nothing.
        if (session_.State() == ExtractionState::working) {
            if (session_.breakRequest.load() == 0) session_.breakRequest.store(1);
            return;
        }
        if (!start_) window_->hide();
    }

    void Browse() {
        Fl_Native_File_Chooser chooser;
        chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        // The chooser starts at the destination as typed.
        chooser.directory(destination_->value());
        if (chooser.show() == 0 && chooser.filename()) destination_->value(chooser.filename());
    }

    Session& session_;
    Fl_Double_Window* window_;
    ReadOnlyText* text_;
    Fl_Input* destination_;
    Fl_Button* browse_;
    Fl_Check_Browser* files_ = nullptr;
    Fl_Button* allFiles_ = nullptr;
    Fl_Button* noFiles_ = nullptr;
    Fl_Check_Button* over_;
    Fl_Check_Button* run_;
    Fl_Return_Button* ok_;
    Fl_Button* cancel_;
    std::string title_, promptText_, overText_, runText_, okText_, caption_;
    bool start_ = false;
    // Starts at the clock's epoch, so the first zero-wait Pump always handles events.
    std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace

bool DisplayAvailable() {
    // XOpenDisplay with nullptr uses the DISPLAY environment variable.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

int RunDialogFrontEnd(Session& session) {
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);  // FLTK's own file chooser: nothing loaded at run time
    Fl::scheme("gtk+");
    fl_message_title_default(texts::kCaption);
    // Run's result becomes the exit code: 0 on success, 1 on cancel or failure.
    ExtractionDialog dialog(session);
    return dialog.Run();
}

}  // namespace dorvex

// What the unpacking and run steps ask of the user. The dialog, the terminal and the run
// without anyone to ask each answer them in their own way.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace dorvex {

enum class Icon { information, warning, error, question };

enum class OverwriteChoice { overwrite, overwriteAll, skip, skipAll, rename, cancel };

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void Message(Icon icon, const std::string& text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Question(const std::string& text) = 0;
    // The overwrite question for `target` (full path); with rename, `renamed` is the new full path.
    virtual OverwriteChoice Overwrite(const std::string& text, const std::string& target, std::string& renamed) = 0;
    // The next cabinet's location: `check` answers an empty text for a valid file, else the
    // warning to show. Nothing when the user gives up.
    using CheckCabinet = std::function<std::string(const std::string& path)>;
    virtual std::optional<std::string> NextCabinet(const std::string& expectedPath, const std::string& text,
                                                   const std::string& expectedName, const CheckCabinet& check) = 0;
    virtual std::optional<std::string> Password() = 0;
    // A new name when the target cannot be created; nothing cancels.
    virtual std::optional<std::string> SaveAs(const std::string& target) = 0;
    // The log after `appended` was added to it.
    virtual void LogChanged(const std::string& log, const std::string& appended) = 0;
    // Keeps the user interface alive during long work; `waitSeconds` is the longest it may block.
    virtual void Pump(double waitSeconds) = 0;
};

}  // namespace dorvex

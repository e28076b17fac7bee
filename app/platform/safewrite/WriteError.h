#pragma once
// Why the writer refused or failed, with enough detail for each caller to word its own
// message.
#include <string>

namespace pellora::safewrite {

struct WriteError {
    enum class Kind {
        None,
        OpenTarget,    // the target folder could not be opened
        BadStep,       // a step is empty, ".", "..", or holds '/' or a zero byte
        MakeFolder,    // a folder could not be created
        NotAFolder,    // a step on the way is a link (number ELOOP) or anything else but a real
                       // folder (ENOTDIR)
        Missing,       // a folder or file looked for is not there
        Create,        // the temporary file could not be created
        Write,         // writing, setting the attributes or closing failed
        Replace,       // the finished file could not be renamed into place
        LinkLeadsOut,  // a symbolic link would lead out of the target
        Link,          // a link could not be made
    };
    Kind kind = Kind::None;
    int number = 0;    // errno, 0 when none applies
    std::string step;  // the step concerned (a folder or the file's name)
    std::string path;  // the steps walked up to and including `step`, joined with '/'

    explicit operator bool() const { return kind != Kind::None; }
    void Set(Kind k, int errnum, std::string stepName, std::string walked) {
        kind = k;
        number = errnum;
        step = std::move(stepName);
        path = std::move(walked);
    }
    // The system's text for `number`, empty when there is none.
    std::string SystemText() const;
    // A plain English description, for callers without wording of their own.
    std::string Text() const;
};

}  // namespace pellora::safewrite

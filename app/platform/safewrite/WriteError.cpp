/*
 * Turns a WriteError into readable text: SystemText gives the C library's description of the
 * stored errno, and Text words the error's kind together with its path, then appends the system
 * text when there is one.
 */
#include "platform/safewrite/WriteError.h"

#include <cstring>

namespace pellora::safewrite {

// Zero means no errno applies, so the result is empty instead of the library's text for 0.
std::string WriteError::SystemText() const { return number ? std::string(std::strerror(number)) : std::string(); }

std::string WriteError::Text() const {
    std::string text;
    switch (kind) {
        // None gives empty text even if a number was left set.
        case Kind::None:
            return {};
        case Kind::OpenTarget:
            text = "Cannot open the folder " + path;
            break;
        case Kind::BadStep:
            text = "The name leads out of the target folder: " + path;
            break;
        case Kind::MakeFolder:
            text = "Cannot create the folder " + path;
            break;
        case Kind::NotAFolder:
            text = "Not a folder (or a link): " + path;
            break;
        case Kind::Missing:
            text = "Not found: " + path;
            break;
        case Kind::Create:
            text = "Cannot create " + path;
            break;
        case Kind::Write:
            text = "Cannot write " + path;
            break;
        case Kind::Replace:
            text = "Cannot replace " + path;
            break;
        case Kind::LinkLeadsOut:
            text = "The link leads out of the target folder: " + path;
            break;
        case Kind::Link:
            text = "Cannot make the link " + path;
            break;
    }
    // Example: Create with path "a/b" and a nonzero number gives "Cannot create a/b: " followed by
    // the system text.
    const std::string system = SystemText();
    return system.empty() ? text : text + ": " + system;
}

}  // namespace pellora::safewrite

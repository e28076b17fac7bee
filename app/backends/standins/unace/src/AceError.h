// Failures inside the ACE reader. The operation layer turns them into the interface's
// error messages; nothing of this leaves the library.
#pragma once
#include <stdexcept>

namespace plr::ace {

// The packed data of an entry cannot be decoded (damaged, truncated or wrong password).
class CorruptData : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The archive structure itself is unusable.
class BrokenArchive : public std::runtime_error {
public:
    // Open: a volume of the set is not there.
    enum class Kind { NotAnArchive, Broken, Read, Open, HigherVersion };
    BrokenArchive(Kind kind, const char* what) : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

// The user answered Cancel to a callback while data was being read.
class Cancelled : public std::exception {};

}  // namespace plr::ace

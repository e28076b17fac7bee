/*
 * Each adapter failure derives from one base that keeps the library's file name next to the
 * message. Every subclass except EZuvArcAbstractClass builds its text as "<reason> : <dll>".
 * EZuvArcAbstractClass is thrown by the base archive constructor that takes two bools, with an
 * empty library name.
 */
#pragma once
// Typed failures of the common archiver adapter; each keeps the library file name.
#include <stdexcept>
#include <string>

namespace pellora {

class EZuvArchiveError : public std::runtime_error {
public:
    EZuvArchiveError(const std::string& message, const std::string& dllName)
        : std::runtime_error(message), fDllName(dllName) {}
    // Callers can tell which library failed without parsing what().
    const std::string& DllName() const { return fDllName; }

private:
    std::string fDllName;
};

class EZuvArcAbstractClass : public EZuvArchiveError {
public:
    EZuvArcAbstractClass() : EZuvArchiveError("Raise Exception : TZuvArchiveは作成しないでね～", std::string()) {}
};

class EZuvArcNotLoad : public EZuvArchiveError {
public:
    explicit EZuvArcNotLoad(const std::string& dll) : EZuvArchiveError("cannot load dll : " + dll, dll) {}
};

class EZuvArcNoSuppVer : public EZuvArchiveError {
public:
    explicit EZuvArcNoSuppVer(const std::string& dll) : EZuvArchiveError("not support version : " + dll, dll) {}
};

class EZuvArcAlreadyLoaded : public EZuvArchiveError {
public:
    explicit EZuvArcAlreadyLoaded(const std::string& dll) : EZuvArchiveError("already loaded : " + dll, dll) {}
};

class EZuvArcNoLoaded : public EZuvArchiveError {
public:
    explicit EZuvArcNoLoaded(const std::string& dll) : EZuvArchiveError("no loaded : " + dll, dll) {}
};

class EZuvArcNoImplement : public EZuvArchiveError {
public:
    explicit EZuvArcNoImplement(const std::string& dll)
        : EZuvArchiveError("not implement this function : " + dll, dll) {}
};

}  // namespace pellora

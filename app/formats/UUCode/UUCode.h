#pragma once
// The classic uuencode text form of one file: reading the stored name, encoding, decoding.
// Failures are handed to the caller's message callback; nothing is shown here.
#include <functional>
#include <string>

namespace pellora {

using UUMessage = std::function<void(const std::string& message)>;

// The file name of the first "begin " line, reduced to its file-name part so that it can
// never lead out of a folder; empty when there is no such line, no name or no usable name.
std::string GetUUFileName(const std::string& fileName);

// Encodes SrcFile into DstFile (replaced). The header is "begin <Mode> <file name>".
bool UUEncode(const std::string& SrcFile, const std::string& DstFile, int Mode, const UUMessage& onMessage = {});

// Decodes SrcFile into DstFile (replaced); the stored name is not used. On failure the
// message is "Line <n>: <text>" (the bare text for an empty source) and DstFile keeps what
// was written before the error.
bool UUDecode(const std::string& SrcFile, const std::string& DstFile, const UUMessage& onMessage = {});

}  // namespace pellora

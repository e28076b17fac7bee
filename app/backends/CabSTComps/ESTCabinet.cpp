/*
 * Builds the text of cabinet errors from the library's error record. The operation code picks a
 * line from the compression or decompression table, followed by the code in hex. A nonzero system
 * error code adds its strerror text and hex value. The constructor builds the message twice, once
 * for what() and once for the stored QString.
 */
#include "ESTCabinet.h"

#include <cstring>

namespace pellora {

namespace {

// Message texts by operation code; codes beyond a table give its last line.
const char* const kCompressionTexts[] = {
    "No error",
    "Failure opening file to be stored in cabinet",
    "Failure reading file to be stored in cabinet",
    "Out of memory in FCI",
    "Could not create a temporary file",
    "Unknown compression type",
    "Could not create cabinet file",
    "Client requested abort",
    "Failure compressing data",
};

const char* const kDecompressionTexts[] = {
    "No error",
    "Cabinet not found",
    "Cabinet file does not have the correct format",
    "Cabinet file has an unknown version number",
    "Cabinet file is corrupt",
    "Could not allocate enough memory",
    "Unknown compression type in a cabinet folder",
    "Failure decompressing data from a cabinet file",
    "Failure writing to target file",
    "Cabinets in a set do not have the same RESERVE sizes",
    "Cabinet returned on fdintNEXT_CABINET is incorrect",
    "FDI aborted",
};

// Pads to at least four uppercase hex digits, so 11 gives "000B"; negative codes appear as their
// 32-bit two's-complement value.
QString Hex4(int code) { return QString("%1").arg(unsigned(code) & 0xFFFFFFFFu, 4, 16, QChar('0')).toUpper(); }

}  // namespace

QString ESTCabinet::CompressionErrorText(int code) {
    // Negative codes, and codes past the end of the table, get the generic "FCI error" text.
    if (code < 0 || code >= int(std::size(kCompressionTexts))) return "FCI error";
    return kCompressionTexts[code];
}

QString ESTCabinet::DecompressionErrorText(int code) {
    if (code < 0 || code >= int(std::size(kDecompressionTexts))) return "FDI error";
    return kDecompressionTexts[code];
}

QString ESTCabinet::BuildMessage(int code, bool flag, int systemCode, bool isCompression) {
    // When the record's fError is clear, only the generic text is returned, with no code attached.
    if (!flag) return isCompression ? "FCI error" : "FDI error";
    QString text =
        (isCompression ? CompressionErrorText(code) : DecompressionErrorText(code)) + " [0x" + Hex4(code) + "]";
    // For example, code 8 with a system code of 28 gives "Failure writing to target file
    // [0x0008].\r\n<strerror text> [0x001C]."
    if (systemCode != 0)
        text += ".\r\n" + QString::fromLocal8Bit(std::strerror(systemCode)) + " [0x" + Hex4(systemCode) + "].";
    return text;
}

// errorType_ keeps the system code exactly as passed, whichever source the caller took it from.
ESTCabinet::ESTCabinet(const ERF& erf, bool isCompression, int systemCode)
    : std::runtime_error(BuildMessage(erf.erfOper, erf.fError != 0, systemCode, isCompression).toStdString()),
      errorCode_(erf.erfOper),
      errorType_(systemCode),
      errorFlag_(erf.fError != 0),
      isCompression_(isCompression),
      message_(BuildMessage(erf.erfOper, erf.fError != 0, systemCode, isCompression)) {}

}  // namespace pellora

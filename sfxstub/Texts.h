// Every text the stub shows. Line breaks are "\n" on this platform.
#pragma once

namespace dorvex::texts {

constexpr const char* kCaption = "Brakel SFX";
constexpr const char* kInstructions =
    "     Press \"OK\" button to start extraction.\n"
    "     \"...\" button allows to select the destination folder from the folders tree. "
    "It also can be entered manually.";
constexpr const char* kPrompt = "&Extract to:";
constexpr const char* kOverText = "&Overwrite existing files";
constexpr const char* kRunText = "&Run \"%s\" after unpacking";

constexpr const char* kEnterDestination = "Enter the destination folder";
constexpr const char* kWrongDestination = "Wrong destination folder";
constexpr const char* kBreakDecompression = "Do you really want to break decompression?";
constexpr const char* kBreakWaiting = "Do you really want to break waiting and deleting files?";
constexpr const char* kFilesExtracted = "%d file(s) extracted successfully";
constexpr const char* kDirsCreated = "\n%d dir(s) created";
constexpr const char* kFilesSkipped = "\n%d file(s) skipped";
constexpr const char* kExtractingError = "Extracting error";
constexpr const char* kErrorRunning = "ERROR running \"%s\"";
constexpr const char* kEnterNextCabinet = "Enter the next CABinet file location.";
constexpr const char* kNextCabinetMissing = "The next CABinet file '%s' not exists.";
constexpr const char* kWrongNextCabinet =
    "There is something wrong with the next CABinet file.\nPlease select the correct one.";
constexpr const char* kNeedsNextCabinet = "Brakel SFX needs the next CABinet file '%s' from disk '%s'.";
constexpr const char* kNextCabinetLabel = "&Please enter the location of this file:";
constexpr const char* kSelectNextCabinet = "Select the next CABinet file";
constexpr const char* kCryptError = "CryptAcquireContext ERROR!";

constexpr const char* kLogUnpacking = "Unpacking into \"%s\"";
constexpr const char* kLogExtracting = "\nExtracting  \"%s\" ...";
constexpr const char* kLogOk = " OK";
constexpr const char* kLogRunning = "\nRunning  \"%s\" ...";
constexpr const char* kLogWaiting = "\nWaiting...";
// Names that would leave the destination folder are refused, and the log says so.
constexpr const char* kLogRefused = "\nRefused  \"%s\" (outside the destination folder)";

constexpr const char* kOverwriteQuestion = "Overwrite: \"%s\"\n       %s byte(s),  %s  %s\n\nwith file: \"%s\" ?\n";
constexpr const char* kOverwriteEntry = "       %s byte(s),  %s  %s";

constexpr const char* kPasswordLabel = "&Enter password:";
constexpr const char* kHiddenText = "&Hidden text";

// The commands a script asks to run are always shown before the user agrees to them.
constexpr const char* kCommandsHeading = "After unpacking:";
constexpr const char* kCommandRun = "  run  %s";
constexpr const char* kCommandOpen = "  open %s";

// The ZIP self-extractor's choice of entries to unpack.
constexpr const char* kFilesLabel = "&Files to unpack:";
constexpr const char* kAllFiles = "&All";
constexpr const char* kNoFiles = "&None";
constexpr const char* kFilesQuestion =
    "Files to unpack: Enter for all, \"?\" to list them, or numbers of the list (3, 5-9) and name "
    "patterns (*.txt, docs/*) separated by blanks";
constexpr const char* kNoSuchEntryNumber = "There is no entry \"%s\" in the list";
constexpr const char* kNothingMatches = "No entry matches \"%s\"";

}  // namespace dorvex::texts

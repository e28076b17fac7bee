/*
 * Holds the built-in English text of every translatable string, one table per window or message
 * group, and wraps each table in a named section. Each key pairs a two-digit code with a target
 * kind, an object name (null for captions, plain texts and columns), an index used by list entries
 * and columns, and the English text. Codes restart at "01" in each section, so a key is only
 * unique within its section. Two lists give every section: one in definition order for lookups by
 * name, one in the order the program looks them up at start.
 */
#include "language/LanguageSections.h"

#include <cstring>

namespace pellora {
namespace {

// The keys of every section with their built-in English texts. The English template of the
// language files is made from these tables, so it always lists exactly what the program reads.

// last output window
const LanguageKey kLastoutputKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Last output"},
    {"02", Target::Button, "lastok", 0, "OK"},
};
// password window
const LanguageKey kPasswordKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Password"},
    {"02", Target::Button, "OKpass", 0, "OK"},
    {"03", Target::Button, "cancelpass", 0, "Cancel"},
    {"04", Target::Label, "Label1", 0, "Min. 8 characters for \"Jar\" archives"},
    {"05", Target::CheckBox, "showchar", 0, "Hide password"},
};
// add window
const LanguageKey kAddKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Add files"},
    {"02", Target::Menu, "poplist", 0, "List"},
    {"03", Target::Menu, "popDetails", 0, "Details"},
    {"04", Target::Button, "archivedir", 0, "Goto Archive directory"},
    {"05", Target::Tab, "Options", 0, "Options"},
    {"06", Target::Tab, "Switches", 0, "Switches"},
    {"07", Target::Tab, "More", 0, "More Switches"},
    {"08", Target::Tab, "comment", 0, "Archive comment"},
    {"09", Target::ListEntry, "wtd", 1, "Add"},
    {"10", Target::ListEntry, "wtd", 2, "Add Chapter"},
    {"11", Target::ListEntry, "wtd", 3, "Move"},
    {"12", Target::ListEntry, "wtd", 4, "Freshen"},
    {"13", Target::ListEntry, "wtd", 5, "Update"},
    {"14", Target::ListEntry, "rkiveoption", 1, "Fastest"},
    {"15", Target::ListEntry, "rkiveoption", 2, "Binary"},
    {"16", Target::ListEntry, "rkiveoption", 3, "Text"},
    {"17", Target::CheckBox, "multimedia", 0, "MultiM"},
    {"18", Target::CheckBox, "recursive", 0, "Recursive directory"},
    {"19", Target::CheckBox, "fullpath", 0, "Store full path"},
    {"20", Target::CheckBox, "nopath", 0, "Store no path"},
    {"21", Target::CheckBox, "multi", 0, "Multi-volume"},
    {"22", Target::CheckBox, "wildcards", 0, "Use wildcards *.exe"},
    {"23", Target::CheckBox, "Dosbox", 0, "Show Dosbox"},
    {"24", Target::CheckBox, "lockoption", 0, "Lock option"},
    {"25", Target::ListEntry, "lockselection", 1, "Lock archive"},
    {"26", Target::ListEntry, "lockselection", 2, "Lock chapters"},
    {"27", Target::ListEntry, "lockselection", 3, "Auto lockable chapters"},
    {"28", Target::CheckBox, "passwordcheck", 0, "Password"},
    {"29", Target::CheckBox, "hide1", 0, "Hide"},
    {"30", Target::CheckBox, "hidecontents", 0, "Hide archive contents"},
    {"31", Target::CheckBox, "crypt2", 0, "Encryption"},
    {"32", Target::CheckBox, "recovery", 0, "Add recovery records"},
    {"33", Target::CheckBox, "security", 0, "Set security envelope"},
    {"34", Target::CheckBox, "Solid", 0, "Create SOLID archive "},
    {"35", Target::CheckBox, "makesfx", 0, "Create SFX - archive"},
    {"36", Target::CheckBox, "jrsfx", 0, "Junior SFX"},
    {"37", Target::CheckBox, "chaptermode", 0, "Chapter mode"},
    {"38", Target::ListEntry, "chaptermodesel", 1, "Method 0"},
    {"39", Target::ListEntry, "chaptermodesel", 2, "Method 1"},
    {"40", Target::ListEntry, "chaptermodesel", 3, "Compress all again"},
    {"41", Target::CheckBox, "timestamp", 0, "Set new time stamp to archive"},
    {"42", Target::CheckBox, "onlynewfiles", 0, "Add only new files"},
    {"43", Target::CheckBox, "withdelete", 0, "Delete files after adding"},
    {"44", Target::CheckBox, "testafter", 0, "Test archive after adding files"},
    {"45", Target::CheckBox, "archivebits", 0, "Archive Bit"},
    {"46", Target::ListEntry, "archivebitselect", 1, "Reset"},
    {"47", Target::ListEntry, "archivebitselect", 2, "Set"},
    {"48", Target::CheckBox, "archivecomment", 0, "Archive comment"},
    {"49", Target::Button, "addCancel", 0, "Cancel"},
    {"50", Target::Button, "Add", 0, "Add"},
    {"51", Target::ListEntry, "Gzipoption", 1, "Filtered"},
    {"52", Target::ListEntry, "Gzipoption", 2, "Huffman only"},
    {"53", Target::ListEntry, "Gzipoption", 3, "Standard"},
    {"54", Target::Button, "loadcomment", 0, "Load comment from file"},
    {"55", Target::Text, nullptr, 0, "Nothing to add"},
    {"56", Target::Text, nullptr, 0, "You can add chapters only to Jar archives"},
    {"57", Target::Text, nullptr, 0, "Min 8 characters for a Jar-archive Password"},
    {"58", Target::Text, nullptr, 0, "No Password entered ! Please enter a Password"},
    {"59", Target::Text, nullptr, 0, "This is not a vaild Cabinet ID ! Enter a number between 0 and 99999"},
    {"60", Target::Text, nullptr, 0, "You can only add one file"},
};
// extract window
const LanguageKey kExtractKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Select extract directory"},
    {"02", Target::Button, "archivedir", 0, "Archive directory"},
    {"03", Target::Button, "andfilename", 0, "+Filename"},
    {"04", Target::Button, "extract", 0, "Extract"},
    {"05", Target::RadioButton, "Allfiles", 0, "Extract all files"},
    {"06", Target::RadioButton, "Selectedfiles", 0, "Extract selected files"},
    {"07", Target::CheckBox, "Usefolder", 0, "Use directory names"},
    {"08", Target::CheckBox, "recoveryrec", 0, "Use recovery records"},
    {"09", Target::CheckBox, "update1", 0, "Update"},
    {"10", Target::ListEntry, "updatesel", 1, "Newer"},
    {"11", Target::ListEntry, "updatesel", 2, "Older "},
    {"12", Target::ListEntry, "updatesel", 3, "Date, ..."},
    {"13", Target::CheckBox, "inallchapters", 0, "All Chapters"},
    {"14", Target::CheckBox, "Selectchapters", 0, "Select chapters"},
    {"15", Target::CheckBox, "Dosbox", 0, "Show Dosbox"},
    {"16", Target::Label, "Label1", 0, "For mult-vol. disks required !"},
    {"17", Target::Text, nullptr, 0, "Use ace32.exe"},
    {"18", Target::Button, "Cancel", 0, "Cancel"},
    {"19", Target::Label, "bytesfree", 0, "free on selected drive"},
    {"20", Target::CheckBox, "Startexp", 0, "Open the folder in the file manager afterwards"},
};
// JAR archive settings window
const LanguageKey kCopynewKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Change archive settings"},
    {"02", Target::Label, "Label1", 0, "recovery record"},
    {"03", Target::CheckBox, "changepassword", 0, "Change password"},
    {"04", Target::CheckBox, "hidecontents", 0, "Hide archive contents"},
    {"05", Target::CheckBox, "crypt1", 0, "Encryption"},
    {"06", Target::CheckBox, "hide1", 0, "Hide"},
    {"07", Target::CheckBox, "lockoption", 0, "Lock option"},
    {"08", Target::ListEntry, "lockselection", 1, "Lock archive"},
    {"09", Target::ListEntry, "lockselection", 2, "Lock chapters"},
    {"10", Target::ListEntry, "lockselection", 3, "Auto lockable chapters"},
    {"11", Target::CheckBox, "split", 0, "Split archive"},
    {"12", Target::Label, "Label2", 0, "New Filename"},
    {"13", Target::CheckBox, "removecomment", 0, "Remove comment"},
    {"14", Target::CheckBox, "security", 0, "Set security envelope"},
    {"15", Target::CheckBox, "makesfx", 0, "Convert to SFX - archive"},
    {"16", Target::CheckBox, "Dosbox", 0, "Show Dosbox"},
    {"17", Target::Button, "copyok", 0, "Change"},
    {"18", Target::Button, "copycancel", 0, "Cancel"},
    {"19", Target::Text, nullptr, 0, "Please enter an archive filename for the multi volume archive"},
    {"20", Target::Text, nullptr, 0, "Min 8 characters for password (empty to delete password)"},
};
// Preferences window
const LanguageKey kConfigKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Preferences"},
    {"02", Target::Tab, "TabSheet1", 0, "Start up options"},
    {"03", Target::Tab, "TabSheet2", 0, "Directories"},
    {"04", Target::Tab, "TabSheet3", 0, "Integration"},
    {"06", Target::Label, "Label1", 0, "Favorite program"},
    {"07", Target::Label, "Label5", 0, "Lines for the Information Window"},
    {"08", Target::CheckBox, "skipenvtest", 0, "Always skip security Envelope test  (Jar)"},
    {"09", Target::CheckBox, "alwaysdosbox", 0, "Always use Dos Box (add, extract, ... )"},
    {"10", Target::CheckBox, "overwriteallfiles", 0, "Overwrite existing files with Zip or Ace"},
    {"11", Target::Label, "Label4", 0, "All other will overwrite existing files !!!"},
    {"12", Target::CheckBox, "savepositions", 0, "Save Settings on exit"},
    {"13", Target::CheckBox, "useshellextension", 0, "Use file manager extension (Nautilus, Nemo, Thunar, Dolphin)"},
    {"14", Target::GroupBox, "GroupBox1", 0, "Program locations (Jar, Ace, Rkive, Arj, Lha)"},
    {"15", Target::GroupBox, "GroupBox4", 0, "Default Start up folder "},
    {"16", Target::GroupBox, "GroupBox5", 0, "Default extraction folder"},
    {"17", Target::GroupBox, "GroupBox8", 0, "Temp folder"},
    {"18", Target::GroupBox, "GroupBox2", 0, "Associate Pellora with "},
    {"19", Target::GroupBox, "GroupBox9", 0, "Shell Extension"},
    {"20", Target::CheckBox, "translateshell", 0, "Translate Shell Extension"},
    {"31", Target::Button, "configexit", 0, "OK"},
    {"32", Target::Button, "Cancelconfig", 0, "Cancel"},
    {"33", Target::Text, nullptr, 0, "The \"Pellora\" path in the Registry is different from the current"},
    {"34", Target::Text, nullptr, 0, "Correct the path to the current"},
    {"35", Target::FolderDialogTitle, "browsedir", 0, "Select folder / program"},
    {"36", Target::CheckBox, "getwintemp", 0, "Always use Windows temporary dirctory"},
    {"37", Target::CheckBox, "selall1", 0, "Select all"},
    {"38", Target::Text, nullptr, 0, "(If you start Pellora the first time, click \"Yes\")"},
    {"39", Target::Tab, "updatesheet", 0, "Update"},
    {"40", Target::RadioButton, "forallusers", 0, "Settings are for all users (default)"},
    {"41", Target::RadioButton, "oneuser", 0, "Each User has his own settings"},
    {"42", Target::CheckBox, "gridlines", 0, "Show gridlines"},
    {"43", Target::Button, "clearhist", 0, "Clear archive history"},
    {"44", Target::GroupBox, "GroupBox11", 0, "Default viewing program (if file is not associated)"},
};
// Update tab of the Preferences window
const LanguageKey kUpdateKeys[] = {
    {"01", Target::GroupBox, "GroupBox10", 0, "Update"},
    {"02", Target::Button, "Check", 0, "Check now"},
    {"03", Target::Button, "Stop", 0, "Stop"},
    {"04", Target::Label, "Label6", 0, "Status:"},
    {"05", Target::Label, "Label8", 0, "What's new"},
    {"06", Target::Label, "Label9", 0, "Select the file you want to download"},
    {"07", Target::Label, "Label10", 0, "Available files"},
    {"08", Target::Button, "Download", 0, "Download"},
    {"10", Target::Text, nullptr, 0, "New version available"},
    {"11", Target::Text, nullptr, 0, "No new version available"},
    {"12", Target::Text, nullptr, 0, "Download file in your Pellora directory"},
    {"13", Target::Text, nullptr, 0, "Try to connect"},
    {"14", Target::Text, nullptr, 0, "OK"},
    {"15", Target::Text, nullptr, 0, "Connected"},
    {"16", Target::Text, nullptr, 0, "Connection failed"},
    {"17", Target::Label, "Label7", 0, "OK"},
};
// shell-extension texts
const LanguageKey kShellKeys[] = {
    {"01", Target::Value, "extractto", 0, "place"},
    {"02", Target::Value, "addto", 0, "place"},
    {"03", Target::Value, "addfileswithplr", 0, "place"},
    {"04", Target::Value, "openwithplr", 0, "place"},
    {"05", Target::Value, "addselfileswithplr", 0, "place"},
    {"06", Target::Value, "extractselfilestocurrdir", 0, "place"},
    {"07", Target::Value, "openfilewithplr", 0, "place"},
    {"08", Target::Value, "multiarchiveextract", 0, "place"},
    {"09", Target::Value, "multiextract", 0, "place"},
    {"10", Target::Value, "extractfilehere", 0, "place"},
    {"11", Target::Value, "extracthere", 0, "place"},
    {"12", Target::Value, "testfiles", 0, "place"},
    {"13", Target::Value, "testhelp", 0, "place"},
};
// About window: the four lines of the liability disclaimer.
const LanguageKey kAboutKeys[] = {
    {"03", Target::Label, "disclaimer1", 0, "This program is provided \"as is\", without warranty of any kind."},
    {"04", Target::Label, "disclaimer2", 0, "The authors are not liable for any damage or loss of data"},
    {"05", Target::Label, "disclaimer3", 0, "that results from using it. Keep copies of your archives"},
    {"06", Target::Label, "disclaimer4", 0, "before you change, repair or convert them."},
};
// delete window
const LanguageKey kDeleteKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Delete files"},
    {"02", Target::GroupBox, "auswahl", 0, "Files"},
    {"03", Target::RadioButton, "allfiles", 0, "All files"},
    {"04", Target::RadioButton, "selectedfiles", 0, "Selected files"},
    {"05", Target::RadioButton, "withwildcards", 0, "With wildcards"},
    {"06", Target::GroupBox, "chaptersel", 0, "Chapter select "},
    {"07", Target::RadioButton, "onlylast", 0, "Last chapter"},
    {"08", Target::RadioButton, "inallchapters", 0, "All chapters"},
    {"09", Target::RadioButton, "selectchapters", 0, "Select chapter (range)"},
    {"10", Target::Button, "delete", 0, "Delete"},
    {"11", Target::Button, "cancel", 0, "Cancel"},
};
// archive properties window
const LanguageKey kFileinfoKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Archive properties"},
    {"02", Target::Text, nullptr, 0, "Filename"},
    {"03", Target::Text, nullptr, 0, "Archive size"},
    {"04", Target::Label, "aprotect", 0, "Protected"},
    {"05", Target::Label, "alocked", 0, "Locked"},
    {"06", Target::Label, "aautolocked", 0, "Auto - Locked"},
    {"07", Target::Label, "aencrypt", 0, "Encryption"},
    {"08", Target::Label, "ahidden", 0, "Hide contents"},
    {"09", Target::Label, "arecovery", 0, "Recovery records"},
    {"10", Target::Label, "asecured", 0, "Security envelope"},
    {"11", Target::Button, "okinfo", 0, "OK"},
};
// ZIP settings and SFX window
const LanguageKey kZipchangeKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Zip changes"},
    {"02", Target::CheckBox, "makesfx", 0, "Create SFX archive"},
    {"03", Target::CheckBox, "leavezip", 0, "Do not delete '.zip' after creating SFX"},
    {"04", Target::CheckBox, "addmessage", 0, "Show message before extraction"},
    {"05", Target::Label, "Label5", 0, "Caption of the Self Extracting Archive Program"},
    {"06", Target::Label, "Label1", 0, "Default directory to extract"},
    {"07", Target::CheckBox, "autoextract", 0, "Enable auto run extraction (be careful !)"},
    {"08", Target::Label, "Label4", 0, "Command line to execute after extraction"},
    {"09", Target::Label, "Label3", 0, "Syntax :"},
    {"10", Target::Label, "Label6", 0, "The '|' separates the program name "},
    {"11", Target::Label, "Label7", 0, "from the argument list. Two Arrows '><' "},
    {"12", Target::Label, "Label8", 0, "will be replaced by the actual extract directory'."},
    {"13", Target::Label, "Label9", 0, "Example : \"notepad|><readme.txt\""},
    {"14", Target::Label, "Label10", 0, "(Runs notepad and shows readme.txt)"},
    {"15", Target::CheckBox, "takeico", 0, "Select your own icon for the SFX archive  (32x32, 16 color icon !)"},
    {"16", Target::Button, "selecticon", 0, "Select Icon"},
    {"17", Target::Button, "defaulticon", 0, "Default Icon"},
    {"18", Target::Label, "Label2", 0, "Split archive"},
    {"19", Target::CheckBox, "split1", 0, "Split archive"},
    {"20", Target::Button, "copyok", 0, "OK"},
    {"21", Target::Button, "copycancel", 0, "Cancel"},
    {"22", Target::Text, nullptr, 0, "This is not a 32x32, 16 color icon"},
    {"23", Target::Text, nullptr, 0, "This is not a icon file"},
    {"24", Target::DialogTitle, "selico", 0, "Select your Icon"},
};
// search-in-archives window
const LanguageKey kSearchKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Searching for a file"},
    {"02", Target::Label, "Label1", 0, "Enter the whole filename with extension !"},
    {"03", Target::Label, "Label2", 0, "No wildcards !      ( e.g.  temp.tmp )"},
    {"04", Target::Button, "search", 0, "Search"},
    {"05", Target::Button, "cancel", 0, "Cancel"},
};
// unknown-extension window
const LanguageKey kUnknownKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Unknown extension"},
    {"02", Target::Label, "Label1", 0, "No supported archive or unknown extension !"},
    {"03", Target::Label, "Label2", 0, "Select program or cancel !"},
    {"04", Target::Button, "cancel", 0, "Cancel"},
};
// cabinet SFX window
const LanguageKey kDorvexKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Cabinet SFX"},
    {"02", Target::Label, "Label4", 0, "Create SFX archive"},
    {"03", Target::Label, "Label1", 0, "Caption of the Self Extracting Archive Program"},
    {"04", Target::Label, "Label3", 0, "Default directory to extract"},
    {"05", Target::CheckBox, "CheckBox1", 0, "Message before extraction"},
    {"06", Target::Label, "Label5", 0, "Command line to execute after extraction"},
    {"07", Target::CheckBox, "rundel", 0, "Delete all files after program has finished"},
    {"08", Target::Button, "BitBtn1", 0, "OK"},
    {"09", Target::Button, "BitBtn2", 0, "Cancel"},
    {"10", Target::Text, nullptr, 0, "SFX-file already exists ! Overwrite ?"},
    {"11", Target::Text, nullptr, 0, "Rar SFX"},
};
// viewer choice window
const LanguageKey kViewKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Select program"},
    {"02", Target::RadioButton, "usedefault", 0, "Use default program (Selected in preferences)"},
    {"03", Target::RadioButton, "usenotepad", 0, "Use Windows Notepad"},
    {"04", Target::RadioButton, "selectpro", 0, "Select program to use"},
};
// multi-archive extract window
const LanguageKey kMultiextractKeys[] = {
    {"01", Target::Caption, nullptr, 0, "Multi archive extract"},
    {"02", Target::Label, "Label2", 0, "Archives"},
    {"03", Target::Button, "multiadd", 0, "Add archives"},
    {"04", Target::Button, "multidelete", 0, "Remove archives"},
    {"05", Target::RadioButton, "allthesame_filename", 0, "All to the same directory + filename"},
    {"06", Target::RadioButton, "allthesame", 0, "All to the same directory"},
    {"07", Target::Label, "Label1", 0, "Directory to extract"},
    {"08", Target::Button, "multicancel", 0, "Cancel"},
    {"09", Target::Button, "multiextract", 0, "Extract"},
    {"10", Target::FolderDialogTitle, "browsemultidir", 0, "Select directory"},
    {"11", Target::Text, nullptr, 0, "No archive or directory selected"},
    {"12", Target::CheckBox, "disabledetection", 0, "Disable detection of manual split archives (only Zip)"},
    {"13", Target::Text, nullptr, 0, "Cancel Multi archive extract"},
    {"14", Target::Label, "bytesfree", 0, "free on selected drive"},
};
// main window
const LanguageKey kMainformKeys[] = {
    {"01", Target::Menu, "menufile", 0, "&File"},
    {"02", Target::Menu, "menuactions", 0, "&Actions"},
    {"03", Target::Menu, "menuoptions", 0, "&Options"},
    {"04", Target::Menu, "menuHelp", 0, "&Help"},
    {"05", Target::Menu, "menunew", 0, "&New archive"},
    {"06", Target::Menu, "menuopen", 0, "&Open archive"},
    {"07", Target::Menu, "menuclose", 0, "&Close archive"},
    {"08", Target::Menu, "menuInformation", 0, "&Properties"},
    {"09", Target::Menu, "menuexit", 0, "&Exit"},
    {"10", Target::Menu, "menuadd", 0, "&Add"},
    {"11", Target::Menu, "menuExtract", 0, "&Extract"},
    {"12", Target::Menu, "menudelete", 0, "&Delete"},
    {"13", Target::Menu, "menuView", 0, "&View"},
    {"14", Target::Menu, "menucopynew", 0, "&Change archive settings / SFX (.EXE)"},
    {"15", Target::Menu, "menuRecover", 0, "&Recover / repair archive "},
    {"16", Target::Menu, "menuMakecfg", 0, "Restore default &jar.cfg"},
    {"17", Target::Menu, "menumultiextact", 0, "Multi archive extract ..."},
    {"18", Target::Menu, "menusearch", 0, "&Searching in Ace's, Cab's"},
    {"19", Target::Menu, "menuselectall", 0, "Select all"},
    {"20", Target::Menu, "menuinvertsel", 0, "Invert Selection"},
    {"21", Target::Menu, "menutest", 0, "&Test"},
    {"22", Target::Menu, "menuconfig", 0, "&Preferences ..."},
    {"23", Target::Menu, "menualways", 0, "&Always on top"},
    {"24", Target::Menu, "menuSorting", 0, "&Sort "},
    {"25", Target::Menu, "menuSkipenvtest", 0, "Skip security &Envelope test "},
    {"26", Target::Menu, "menuDefaultsize", 0, "Restore window settings"},
    {"27", Target::Menu, "menupassword", 0, "Enter &Password"},
    {"28", Target::Menu, "menushowlast", 0, "View last &Output"},
    {"29", Target::Menu, "menuhelp1", 0, "&Help"},
    {"30", Target::Menu, "menuzipdllversion", 0, "&Zip-Dll Version info"},
    {"31", Target::Menu, "menuupdate", 0, "Check for update"},
    {"32", Target::Menu, "menuHomepage", 0, "&Pellora Homepage"},
    {"33", Target::Menu, "menuabout", 0, "&About"},
    {"34", Target::ToolButton, "newarchive", 0, "New"},
    {"35", Target::ToolButton, "openarchive", 0, "   Open   "},
    {"36", Target::ToolButton, "closearchive", 0, "Close"},
    {"37", Target::ToolButton, "tooladd", 0, "Add"},
    {"38", Target::ToolButton, "extract", 0, "Extract"},
    {"39", Target::ToolButton, "deletearchive", 0, "Delete"},
    {"40", Target::ToolButton, "view", 0, "View"},
    {"41", Target::ToolButton, "Changearchive", 0, "   Change   "},
    {"42", Target::ToolButton, "exitproc", 0, "Exit"},
    {"43", Target::Column, nullptr, 0, "Filename"},
    {"44", Target::Column, nullptr, 1, "Directory"},
    {"45", Target::Column, nullptr, 2, "Size"},
    {"46", Target::Text, nullptr, 0, "Attr."},
    {"47", Target::Column, nullptr, 4, "Date   -   Time"},
    {"48", Target::Text, nullptr, 0, "Ratio"},
    {"49", Target::Text, nullptr, 0, "Chapter(s)"},
    {"50", Target::Text, nullptr, 0, "Prot."},
    {"51", Target::Text, nullptr, 0, "File(s)"},
    {"52", Target::Text, nullptr, 0, "Bytes"},
    {"53", Target::DialogTitle, "newcfgdialog", 0, "Extract Jar CFG-file"},
    {"54", Target::DialogTitle, "newarchivedialog", 0, "New archive"},
    {"55", Target::DialogTitle, "OpenarchiveDialog", 0, "Open archive"},
    {"56", Target::DialogTitle, "recoverdialog", 0, "Recover archive"},
    {"57", Target::FolderDialogTitle, "sfvdir", 0, "Select the directory containing the files"},
    {"58", Target::Menu, "menuinstall", 0, "&Install"},
    {"59", Target::ToolButton, "toolinstall", 0, "Install"},
    {"60", Target::Menu, "menulanguage", 0, "&Language"},
    {"61", Target::Text, nullptr, 0, "Yes"},
    {"62", Target::Menu, "menuselectnone", 0, "Select none"},
};
// main window messages
const LanguageKey kMainmessagesKeys[] = {
    {"01", Target::Text, nullptr, 0, "Selected files"},
    {"02", Target::Text, nullptr, 0, "Read archive"},
    {"03", Target::Text, nullptr, 0, "Add files to archive"},
    {"04", Target::Text, nullptr, 0, "Unace.dll not found"},
    {"05", Target::Text, nullptr, 0, "not found"},
    {"06", Target::Text, nullptr, 0, "Error while extracting files"},
    {"07", Target::Text, nullptr, 0, "CRC-Error"},
    {"08", Target::Text, nullptr, 0, "Archive damaged or Password required"},
    {"09", Target::Text, nullptr, 0, "Cancel operation"},
    {"10", Target::Text, nullptr, 0, "Directories can not be add with cabinet archives"},
    {"11", Target::Text, nullptr, 0, "Archive already exists ! You can not add files to a cabinet archive"},
    {"12", Target::Text, nullptr, 0, "No supported archive"},
    {"13", Target::Text, nullptr, 0, "Locked Archive ! Can not make modifications !"},
    {"14", Target::Text, nullptr, 0, "Add failed"},
    {"15", Target::Text, nullptr, 0, "Nothing selected"},
    {"16", Target::Text, nullptr, 0, "File is not associated with an Application ! Use Notepad to view ?"},
    {"17", Target::Text, nullptr, 0, "Viewing file failed"},
    {"18", Target::Text, nullptr, 0, "Cannot open archive"},
    {"19", Target::Text, nullptr, 0, "Next Volume file not found"},
    {"20", Target::Text, nullptr, 0, "Please change Disk"},
    {"21", Target::Text, nullptr, 0, "Try to extract with recovery records or recover header"},
    {"22", Target::Text, nullptr, 0, "You can not use this archive with the internationl version"},
    {"23", Target::Text, nullptr, 0, "Manual split archives detected ! Should all archives be extracted"},
    {"24", Target::Text, nullptr, 0, "Archive is OK"},
    {"25", Target::Text, nullptr, 0, "Convert SFX - file to Zip"},
    {"26", Target::Text, nullptr, 0, "Zip file converted to SFX archive"},
    {"27", Target::Text, nullptr, 0, "Can not drop files"},
    {"28", Target::Text, nullptr, 0, "Fatal Zip-/Unzip.dll Exception"},
    {"29", Target::Text, nullptr, 0, "Try to repair archive"},
    {"30", Target::Text, nullptr, 0, "file(s) has CRC error"},
    {"31", Target::Text, nullptr, 0, "has CRC error ! Extract this file"},
    {"32", Target::Text, nullptr, 0, "$recover.j already exists ! Please change folder"},
    {"33", Target::Text, nullptr, 0, "This archive typ can not be repaired"},
    {"34", Target::Text, nullptr, 0, "Archive repaired"},
    {"35", Target::Text, nullptr, 0, "Repairing failed"},
    {"36", Target::Text, nullptr, 0, "File found in archive"},
    {"37", Target::Text, nullptr, 0, "Error while listing files"},
    {"38", Target::Text, nullptr, 0, "Can not search in Cabinet file ! No multi-Volume archive"},
    {"39", Target::Text, nullptr, 0, "File not found in archives"},
    {"40", Target::Text, nullptr, 0, "Extracting file(s)"},
    {"41", Target::Text, nullptr, 0, "Deleting file(s)"},
    {"42", Target::Text, nullptr, 0, "Testing archive"},
    {"43", Target::Text, nullptr, 0, "Recover archive"},
    {"44", Target::Text, nullptr, 0, "Change archive"},
    {"45", Target::Text, nullptr, 0, "Skip"},
    {"46", Target::Text, nullptr, 0, "Can not find Help file"},
    {"47", Target::Text, nullptr, 0, "Can not find a Program to display Help file"},
    {"48", Target::Text, nullptr, 0, "Trying to skip"},
    {"49", Target::Text, nullptr, 0, "already exists"},
    {"50", Target::Text, nullptr, 0, "Overwrite with"},
    {"51", Target::Text, nullptr, 0, "Archive flags"},
    {"52", Target::Text, nullptr, 0, "Archive AV signature"},
    {"53", Target::Text, nullptr, 0, "files are password protected"},
    {"54", Target::Text, nullptr, 0, "LOCKED"},
    {"55", Target::Text, nullptr, 0, "RECOVERY RECORDS"},
    {"56", Target::Text, nullptr, 0, "PROTECTED"},
    {"57", Target::Text, nullptr, 0, "AUTO-LOCK"},
    {"58", Target::Text, nullptr, 0, "SECURED"},
    {"59", Target::Text, nullptr, 0, "HIDDEN"},
    {"60", Target::Text, nullptr, 0, "ENCRYPTED"},
    {"61", Target::Text, nullptr, 0, "MULTI-VOLUME-ARCHIVE "},
    {"62", Target::Text, nullptr, 0, "You can only add one file"},
    {"63", Target::Text, nullptr, 0, "This is not a vaild UUE file"},
    {"64", Target::Text, nullptr, 0, "Continue with next file"},
    {"65", Target::Text, nullptr, 0, "Extracting"},
    {"66", Target::Text, nullptr, 0, "Directory already exists"},
    {"67", Target::Text, nullptr, 0, "file is OK"},
    {"68", Target::Text, nullptr, 0, "ERROR"},
    {"69", Target::Text, nullptr, 0, "Temp file not found"},
    {"70", Target::Text, nullptr, 0, "Make sure you have permission to write to"},
    {"71", Target::Text, nullptr, 0, "Would you like to test the files"},
    {"72", Target::Text, nullptr, 0, "Directory"},
    {"73", Target::Text, nullptr, 0, "CRC"},
    {"74", Target::Text, nullptr, 0, "SFV-Test"},
    {"75", Target::Text, nullptr, 0, "Waiting for Setup ..."},
    {"76", Target::Text, nullptr, 0, "Click to OK when Setup is finished"},
    {"77", Target::Text, nullptr, 0, "You have to restart Pellora ! Would you like to restart it now ?"},
    {"78", Target::Text, nullptr, 0, "Open"},
    {"79", Target::Text, nullptr, 0, "Cancel"},
    {"80", Target::Text, nullptr, 0, "Look in"},
    {"81", Target::Text, nullptr, 0, "Filename"},
    {"82", Target::Text, nullptr, 0, "Filetyp"},
    {"83", Target::Text, nullptr, 0, "Save"},
    {"84", Target::Text, nullptr, 0, "Save in"},
    {"85", Target::Text, nullptr, 0, "Yes"},
    {"86", Target::Text, nullptr, 0, "No"},
    {"87", Target::Text, nullptr, 0, "All"},
    {"88", Target::Text, nullptr, 0, "Cancel"},
    {"89", Target::Text, nullptr, 0, "OK"},
    {"90", Target::Text, nullptr, 0, "Hilfe"},
    {"91", Target::Text, nullptr, 0, "Archive does not exists"},
    {"92", Target::Text, nullptr, 0, "Could not open file"},
    {"93", Target::Text, nullptr, 0, "ENCRYPTED CONTENT"},
    {"94", Target::Text, nullptr, 0, "No valid volume size !"},
};

}  // namespace

namespace sections {
// Two keys: the window caption and the "lastok" button. The quoted name is the exact string
// FindLanguageSection compares against.
const LanguageSection Lastoutput{"Lastoutput", 4, true, kLastoutputKeys};
// Five keys: the caption, two buttons, the "Label1" hint and the "showchar" check box.
const LanguageSection Password{"Password", 9, true, kPasswordKeys};
// Sixty keys with codes "01" to "60" and no gaps. List-entry rows count from 1 within each list:
// "wtd" 1 to 5, "rkiveoption" 1 to 3, "lockselection" 1 to 3, "chaptermodesel" 1 to 3,
// "archivebitselect" 1 to 2, "Gzipoption" 1 to 3. Codes "55" to "60" are plain message texts, not
// controls.
const LanguageSection Add{"Add", 99, false, kAddKeys};
// Twenty keys, "01" to "20"; "updatesel" entries run 1 to 3, and "17" is a plain text rather than
// a control.
const LanguageSection Extract{"Extract", 29, false, kExtractKeys};
// Twenty keys, "01" to "20". Its "lockselection" entries carry the same English as those of Add,
// but they are separate keys that are translated independently.
const LanguageSection Copynew{"Copynew", 29, false, kCopynewKeys};
// Codes run "01" to "04", "06" to "20" and "31" to "44", 33 keys in all; there is no "05" and
// nothing from "21" to "30".
const LanguageSection Config{"Config", 29, true, kConfigKeys};
// Sixteen keys with no "09": "01" to "08" are controls, "10" to "16" plain texts, and "17" the
// "Label7" label.
const LanguageSection Update{"Update", 29, true, kUpdateKeys};
// Thirteen Value rows, "01" to "13", each naming a shell-extension entry by object name; every
// English text is the same placeholder, "place".
const LanguageSection Shell{"Shell", 14, false, kShellKeys};
// Only four keys, and their codes start at "03": the four disclaimer labels, "03" to "06".
const LanguageSection About{"About", 14, true, kAboutKeys};
// Eleven keys: two group boxes, each followed by its radio buttons, then the Delete and Cancel
// buttons.
const LanguageSection Delete{"Delete", 19, false, kDeleteKeys};
// Eleven keys: "02" and "03" are plain texts, "04" to "10" the flag labels, and "11" the OK
// button.
const LanguageSection Fileinfo{"Fileinfo", 14, true, kFileinfoKeys};
// The name is lower-case "zipchange", unlike every other section, and the lookup is
// case-sensitive, so only that exact spelling finds it. Twenty-four keys end with the "selico"
// dialog title.
const LanguageSection Zipchange{"zipchange", 29, false, kZipchangeKeys};
// Five keys: the caption, two labels and two buttons.
const LanguageSection Search{"Search", 9, false, kSearchKeys};
// Four keys: the caption, two labels and the Cancel button.
const LanguageSection Unknown{"Unknown", 9, false, kUnknownKeys};
// Eleven keys; "10" and "11" are plain texts, not controls.
const LanguageSection Dorvex{"Dorvex", 29, false, kDorvexKeys};
// Four keys: the caption and three radio buttons, with no button rows.
const LanguageSection View{"View", 29, false, kViewKeys};
// Fourteen keys, including the "browsemultidir" folder-dialog title at "10" and plain texts at
// "11" and "13".
const LanguageSection Multiextract{"Multiextract", 29, false, kMultiextractKeys};
// Sixty-two keys, "01" to "62". The list columns use index 0, 1, 2 and 4 ("43", "44", "45", "47");
// "46" and "48" are plain texts, so no column key carries index 3.
const LanguageSection Mainform{"Mainform", 29, true, kMainformKeys};
// Ninety-four plain-text keys with codes "01" to "94" and no gaps; several English texts recur
// under different codes and are still separate keys.
const LanguageSection Mainmessages{"Mainmessages", 29, true, kMainmessagesKeys};
}  // namespace sections

// Lists all nineteen sections in the order they are defined above, each once; FindLanguageSection
// searches this list.
std::span<const LanguageSection* const> AllLanguageSections() {
    using namespace sections;
    // A function-local static, built on the first call, holding the addresses of the
    // namespace-scope section objects.
    static const LanguageSection* const all[] = {
        &Lastoutput, &Password,  &Add,    &Extract, &Copynew, &Config, &Update,       &Shell,    &About,        &Delete,
        &Fileinfo,   &Zipchange, &Search, &Unknown, &Dorvex,  &View,   &Multiextract, &Mainform, &Mainmessages,
    };
    // The array converts to a span of its nineteen entries; it lives in static storage, so the
    // span stays valid after return.
    return all;
}

// Holds the same nineteen sections as AllLanguageSections, each once, in another order.
// Mainmessages follows Mainform at once and Update follows Config.
std::span<const LanguageSection* const> StartupLookupOrder() {
    using namespace sections;
    // Main window, last output, password, archive properties, Preferences with its update page,
    // About; then the windows made on demand.
    static const LanguageSection* const order[] = {
        &Mainform, &Mainmessages, &Lastoutput, &Password, &Fileinfo,     &Config, &Update,
        &About,    &Add,          &Extract,    &Copynew,  &Shell,        &Delete, &Zipchange,
        &Search,   &Unknown,      &Dorvex,     &View,     &Multiextract,
    };
    // Neither list is built from the other, so a new section must be added to both arrays or one
    // of them lacks it.
    return order;
}

// Exact, case-sensitive match on the section name; `name` must not be null, since strcmp needs a
// valid string. Example: "zipchange" returns the Zipchange section, while "Zipchange" returns
// null.
const LanguageSection* FindLanguageSection(const char* name) {
    // A linear scan of at most nineteen names. Since the names are all distinct, the order of the
    // scan does not change the result.
    for (const LanguageSection* s : AllLanguageSections())
        if (std::strcmp(s->name, name) == 0) return s;
    // Returned for any name that no section has, including a case variant of a real one; callers
    // must check for it.
    return nullptr;
}

}  // namespace pellora

#pragma once
#include <QString>

namespace pellora {

// Program-wide state filled from the settings when the program starts and by the Preferences.
struct ProgramSettings {
    QString ArchiverDir;  // folder of the outside console archivers; empty = look on PATH
    QString StartFolder;
    QString ExtractFolder;
    QString TempFolder;     // with trailing "/"
    QString DefaultViewer;  // program used to view files without an association
    int FavoriteKind = 3;   // favourite list index + 1
    int InfoLines = 0;      // 0..9
    bool SaveOnExit = false;
    bool JarInternationalEdition = true;
    bool SkipEnvelopeTest = false;
    bool AlwaysDosBox = false;
    bool OverwriteZipAce = false;
    bool GridLines = false;
    bool NoUpdate = false;
    QString SelectedLanguage;
};

}  // namespace pellora

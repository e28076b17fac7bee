#pragma once
// `menusearchClick` of the main window: asks for a file name and searches the volumes of the
// open multi-volume ACE archive for it, volume after volume, through the ACE library's list
// call; the volume that holds the file is then opened.
#include <QString>
#include <functional>

namespace pellora {

class MainController;

class VolumeSearch {
public:
    explicit VolumeSearch(MainController& controller) : c_(controller) {}

    // The volume number of an ACE volume name: -1 for the first volume (".ace"), else the
    // value of its last one or two digits (arch.c07 gives 7, arch.c12 gives 12).
    static int VolumeNumber(const QString& volume);
    // The name of volume `m` after `volume`: ".c00" after the first, then the last one, two or
    // three characters replaced by the digits of m (arch.c99 is followed by arch.100).
    static QString NextVolumeName(const QString& volume, int m);

    void menusearchClick();

    // The search window: false on Cancel, else the name typed in.
    std::function<bool(QString& name)> askFileName;
    // Where the ACE library is loaded from (empty: the program's library folder).
    QString LibraryFolder;

private:
    MainController& c_;
};

}  // namespace pellora

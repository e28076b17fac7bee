/*
 * Maps each archive kind family to the route that extracts it. Each route object is a
 * function-local static, built on first call, so every call returns pointers to the same shared
 * objects.
 */
#include "ExtractRoute.h"

namespace pellora {

const ExtractRoute* RouteOfFamily(KindFamily family, bool dosBox) {
    static const ZipRoute zip;
    static const RarRoute rar;
    static const AceRoute ace;
    static const CabinetRoute cabinet;
    static const CommonArchiverRoute common;
    static const ConsoleRoute console;
    static const OwnFormatRoute own;
    switch (family) {
        case KindFamily::ZipComponent:
            return &zip;
        case KindFamily::RarLibrary:
            return &rar;
        case KindFamily::AceLibrary:
            // An ACE archive goes to the console route when a DOS box is asked for, otherwise to
            // the ACE library route. `None`, or any value not listed, falls through to nullptr.
            return dosBox ? static_cast<const ExtractRoute*>(&console) : &ace;
        case KindFamily::Cabinet:
            return &cabinet;
        case KindFamily::CommonArchiver:
            return &common;
        case KindFamily::Console:
            return &console;
        case KindFamily::OwnFormat:
            return &own;
        case KindFamily::None:
            break;
    }
    return nullptr;
}

}  // namespace pellora

#pragma once
// The window's operations are made once, when the window is built, and live exactly as long as
// the controller they serve.
#include <QObject>
#include <memory>

#include "session/MainController.h"

namespace pellora {

// Hands `object` to `controller` to keep; the reference stays valid as long as the controller.
template <class T>
T& KeptByController(MainController& controller, std::unique_ptr<T> object) {
    struct Keeper : QObject {
        std::unique_ptr<T> kept;
    };
    auto* keeper = new Keeper;
    keeper->setParent(&controller);
    keeper->kept = std::move(object);
    return *keeper->kept;
}

}  // namespace pellora

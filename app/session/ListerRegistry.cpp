#include "session/ListerRegistry.h"

#include "session/MainController.h"

namespace pellora {

void RegisterListers(MainController& controller) {
    (void)controller;
}

}  // namespace pellora

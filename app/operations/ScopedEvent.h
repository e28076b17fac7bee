#pragma once
// Attaches a handler to a back-end's event for one run: the handler found before is given
// back when the scope ends, however it ends (a return, an exception).
#include <utility>

namespace pellora {

template <class Event>
class ScopedEvent {
public:
    ScopedEvent(Event& slot, Event handler) : slot_(slot), saved_(std::move(slot)) { slot_ = std::move(handler); }
    ~ScopedEvent() { slot_ = std::move(saved_); }
    ScopedEvent(const ScopedEvent&) = delete;
    ScopedEvent& operator=(const ScopedEvent&) = delete;

private:
    Event& slot_;
    Event saved_;
};

}  // namespace pellora

#pragma once

// The game window's SDL input events made into routed input: a key press is held back until the text it typed
// (which SDL sends apart) or the next event, so that each press reaches the routing with its text.

#include "client/input/input_routing.hpp"

#include <SDL_events.h>

#include <optional>

namespace ostwend::client {

class SdlInputRouter {
public:
    /// Routes one event; false when it is not an input event this router takes.
    bool handle(ClientApp& app, const SDL_Event& event);
    /// Routes a press still waiting for its text; call when the queue is empty.
    void flush(ClientApp& app);

private:
    std::optional<KeyInput> pending_;
};

/// A key event as the routing sees it: the scancode (none when SDL does not know it) and, as the logical key,
/// the printable ASCII character of the key unless Control is held.
KeyInput sdl_key_input(const SDL_KeyboardEvent& key);

}  // namespace ostwend::client

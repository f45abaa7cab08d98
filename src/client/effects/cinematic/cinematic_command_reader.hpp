#pragma once

// The combat effect commands the cinematic world's programs raise, read back from the requests the world keeps
// for the client side: the request's type byte is the command's kind and its payload holds the kind's fields in
// their order, each at its natural alignment after the selector.

#include "data/effect/cinematic/cinematic_world.hpp"
#include "data/effect/cinematic_commands.hpp"

#include <optional>

namespace ostwend::client {

/// The command a request carries; none for a type or selector the command table does not list (the world's own
/// requests that only made objects).
std::optional<data::CombatEffectCommand> read_cinematic_command(const data::CinematicRequest& request);

/// The world's events from the last step as the owners' commands, in the order raised, up to the first end.
void read_cinematic_commands(const data::CinematicWorld& world, std::vector<data::CinematicCommand>& out);

}  // namespace ostwend::client

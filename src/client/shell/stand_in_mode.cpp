/*
 * Builds a mode that answers each step with an empty draw list for "game" and refuses any other
 * name with an error text.
 */
#include "client/shell/stand_in_mode.hpp"

#include "draw/draw_list.hpp"

namespace ostwend::client {

draw::DrawList StandInMode::step(const input::PadFrame&) { return draw::DrawList{}; }

std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name) {
    if (mode_name == "game") return std::make_unique<StandInMode>(FRONT_END_STAND_IN);
    return std::unexpected(std::string(mode_name) + " comparison is development-only");
}

}  // namespace ostwend::client

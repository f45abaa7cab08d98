#pragma once

// The starting modes this build has: until the town scene exists, "lathrim-town" starts a mode that only clears
// the picture to black and names what it stands for (a normal launch builds the front end).

#include "client/shell/client_mode.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ostwend::client {

inline constexpr std::string_view TOWN_STAND_IN = "stand-in for the root town (not built yet)";

/// One field a step, a black picture, no sound; its status label is the text it was made with.
class StandInMode final : public ClientMode {
public:
    explicit StandInMode(std::string_view label) : label_(label) {}
    draw::DrawList step(const input::PadFrame& pad) override;
    std::string status_label() override { return label_; }

private:
    std::string label_;
};

/// The starting mode of a mode name (the mode text before ":"); the development modes fail with their
/// "... comparison is development-only" text.
std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name);

}  // namespace ostwend::client

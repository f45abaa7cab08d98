#pragma once

// The starting modes this build has besides the town: until the front end exists, "game" starts a mode that
// only clears the picture to black and names what it stands for.

#include "client/shell/client_mode.hpp"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ostwend::client {

inline constexpr std::string_view FRONT_END_STAND_IN = "stand-in for the front end (not built yet)";

/// One field a step, a black picture, no sound; its status label is the text it was made with.
class StandInMode final : public ClientMode {
public:
    explicit StandInMode(std::string_view label) : label_(label) {}
    draw::DrawList step(const input::PadFrame& pad) override;
    std::string status_label() override { return label_; }

private:
    std::string label_;
};

/// The starting mode of a mode name (the mode text before ":") other than "lathrim-town", which loads the town;
/// the development modes fail with their "... comparison is development-only" text.
std::expected<std::unique_ptr<ClientMode>, std::string> build_starting_mode(std::string_view mode_name);

}  // namespace ostwend::client

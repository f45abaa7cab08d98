#pragma once

// The local character's defeat in the field: the presentation an area snapshot starts for a defeat key (its
// replay runs by server frame from the key's start frame), the experience the defeat costs, and the pictures the
// frame lays over its finished list.

#include "client/sound/sound_request.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ostwend::draw {
struct DrawList;
}

namespace ostwend::client {

struct DefeatPresentation;
struct DefeatStatic;
struct FieldScene;
class DefeatStaticExit;

/// The key's three words, low byte first: the start frame, the word the UI's item record takes, the experience.
std::array<std::uint64_t, 3> defeat_key_words(const std::array<std::uint8_t, 24>& key);

/// The presentation of a defeat key, tag and counters 0: one draw of `rng_state` seeds its noise source, and its
/// picture's bands are drawn from a copy of the stream after it.
DefeatPresentation build_defeat_static(const std::array<std::uint8_t, 24>& key, std::uint64_t& rng_state);

/// Runs the presentation's replay up to the frame (its bands from a copy of `rng_state`, its sounds into the
/// scene's requests) and brings the tag and step counter in line with it; the experience the defeat costs when
/// this call ran the replay's first index, else none. None without a presentation or its replay.
std::optional<std::int64_t> defeat_experience(FieldScene& scene, std::uint64_t frame);

/// Appends the picture's tint quads, then its overlay quads, to the finished list.
void push_overlay_quads(const DefeatStatic& overlay, draw::DrawList& list);

/// The closing part of a defeat: 90 quiet steps, then 60 steps of the torn picture drawn from `rng_state`.
std::unique_ptr<DefeatStaticExit> start_defeat_static_exit(std::uint64_t& rng_state);

}  // namespace ostwend::client

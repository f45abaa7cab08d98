/*
 * Runs the picture and the cost of a local defeat, from the presentation built for a key to the
 * closing overlay. A replay is created with the presentation, advanced by server frame in
 * defeat_experience, and followed by a separate exit object that is stepped until it reports
 * completion. Random state comes in as a plain integer, is wrapped in a stream for the work, and
 * is written back only where the field's sequence is meant to move.
 */
#include "client/field/field_defeat.hpp"

#include "client/effects/overlays/defeat_overlay.hpp"
#include "client/field/field_scene.hpp"

#include "data/effect/random_streams.hpp"
#include "draw/draw_list.hpp"

#include <algorithm>
#include <limits>

namespace ostwend::client {
namespace {

// Owns the overlay for the whole closing part. Each step continues the caller's random state and
// stores it back, and a true result means the overlay has finished.
class DefeatOverlayExit final : public DefeatStaticExit {
public:
    explicit DefeatOverlayExit(DefeatOverlay overlay) : overlay_(std::move(overlay)) {}
    bool step(std::uint64_t& rng_state, std::vector<SoundRequest>& sounds) override {
        data::LcgStream stream{rng_state};
        const bool finished = step_defeat_overlay(overlay_, stream, sounds);
        rng_state = stream.state;
        return finished;
    }
    std::uint8_t progress() const override { return overlay_.steps; }
    void push_overlay(draw::DrawList& list) const override { push_overlay_quads(overlay_.overlay, list); }

private:
    DefeatOverlay overlay_;
};

}  // namespace

// Example: bytes 0x10, 0x27 and six zeros give 0x2710, or 10000. Each byte is widened before the
// shift, since shifts reach 56 bits, and the result does not depend on the machine's byte order.
std::array<std::uint64_t, 3> defeat_key_words(const std::array<std::uint8_t, 24>& key) {
    std::array<std::uint64_t, 3> words{};
    for (std::size_t w = 0; w < words.size(); ++w)
        for (std::size_t b = 0; b < 8; ++b) words[w] |= std::uint64_t{key[8 * w + b]} << (8 * b);
    return words;
}

DefeatPresentation build_defeat_static(const std::array<std::uint8_t, 24>& key, std::uint64_t& rng_state) {
    data::LcgStream stream{rng_state};
    // The copy is taken before the seed is drawn, so the replay's draws never reach rng_state,
    // which advances by the seed's single step.
    data::LcgStream picture = stream;
    DefeatPresentation presentation;
    presentation.key = key;
    presentation.replay = std::make_shared<DefeatReplay>(new_defeat_replay(defeat_key_words(key), picture));
    presentation.seed = data::lcg_next(stream);
    rng_state = stream.state;
    return presentation;
}

std::optional<std::int64_t> defeat_experience(FieldScene& scene, std::uint64_t frame) {
    if (!scene.defeat_static || !scene.defeat_static->replay) return std::nullopt;
    DefeatPresentation& defeat = *scene.defeat_static;
    DefeatReplay& replay = *defeat.replay;
    // The replay's bands draw from a copy: the field's own stream does not move with the picture.
    data::LcgStream copy{scene.rng_state};
    const bool first = advance_defeat_replay(replay, frame, copy, scene.sound_requests);
    defeat.tag = replay.run;
    defeat.steps = static_cast<std::uint32_t>(replay.last_index);
    if (!first) return std::nullopt;
    const std::uint64_t experience = defeat_key_words(defeat.key)[2];
    // The key's word is unsigned; limiting it to the largest signed value keeps a huge one from
    // turning negative in the cast.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(experience, std::numeric_limits<std::int64_t>::max()));
}

void push_overlay_quads(const DefeatStatic& overlay, draw::DrawList& list) {
    for (const draw::Prim& prim : overlay.tint_items) list.cmds.emplace_back(prim);
    for (const draw::Prim& prim : overlay.overlay_items) list.cmds.emplace_back(prim);
}

// Building the overlay consumes random numbers, so the advanced state is stored before the exit is
// returned and later steps continue from there.
std::unique_ptr<DefeatStaticExit> start_defeat_static_exit(std::uint64_t& rng_state) {
    data::LcgStream stream{rng_state};
    DefeatOverlay overlay{.overlay = new_defeat_static(stream)};
    rng_state = stream.state;
    return std::make_unique<DefeatOverlayExit>(std::move(overlay));
}

}  // namespace ostwend::client

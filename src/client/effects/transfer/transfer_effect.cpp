/*
 * Plays a short spinning effect for each owner out of one shared TransferEffect. Markers count the
 * frames since a start and seed sparkles at ages 0, 3 and 6, while timers record how far each
 * owner has got. The frame step seeds, draws and then ages, so a newly seeded sparkle is first
 * drawn at age 0. An owner noticed late is brought level by replaying the same seed-then-age order
 * without drawing. Drawing leaves the effect unchanged, since a sparkle's look follows from its
 * age, its start angle and its owner's position alone.
 */
#include "client/effects/transfer/transfer_effect.hpp"

#include "client/effects/spells/family_clump.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/scene_lights.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace ostwend::client {

namespace {

constexpr std::uint16_t MARKER_LIFE = 12;            // the last age of a marker
constexpr std::uint16_t SUPPRESSED_MARKER_LIFE = 2;  // the last age of a suppressed marker
constexpr std::uint16_t CATCH_UP_MARKER_END = 13;    // catch-up drops markers at this age, suppressed or not
constexpr std::uint16_t SPARKLE_LIFE = 40;
// A fresh marker seeds its third sparkle in replay step 6, counting from 0, and that sparkle
// passes age 40 in step 46, so 53 steps outlast everything a start from timer 0 seeds.
constexpr std::uint16_t CATCH_UP_LIMIT = 53;
// A full turn takes 32 frames.
constexpr float SPIN_PER_FRAME = 0.19634955f;  // pi/16
constexpr float TRANSFER_PI = 3.1415927f;
constexpr std::uint8_t LIT_MODEL = 0x1;
constexpr std::uint8_t OBJECT_MATRICES = 0x6;

// True once per age, so seeding twice before the next ageing would double the sparkles.
bool seeds_now(const TransferMarker& m) { return !m.suppressed && (m.age == 0 || m.age == 3 || m.age == 6); }

void seed_one(TransferEffect& effect, TransferOwner owner, data::LcgStream& random, std::uint16_t age = 0) {
    data::lcg_next(random);
    // The mask leaves 64 values in steps of 256, from 0 to 16128, so start angles stay just under
    // a quarter turn. For example 8192 gives pi/4.
    const auto k = static_cast<std::uint32_t>(random.state >> 32) & 0x3F00u;
    effect.sparkles.push_back(
        {.owner = owner, .start_angle = static_cast<float>(k) * TRANSFER_PI * (1.0f / 32768.0f), .age = age});
}

// Survivors keep their order, which matters for markers because seeding draws from the stream in
// marker order.
template <class T, class Pred>
void erase_where(std::vector<T>& list, Pred pred) {
    list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

// Stops at 65535 because timers are kept for good, and wrapping to 0 would make an old owner look
// freshly started.
std::uint16_t saturating_step(std::uint16_t v) { return v == 0xFFFF ? v : static_cast<std::uint16_t>(v + 1); }

}  // namespace

std::expected<TransferEffect, std::string> load_transfer_effect(const world::SceneSource& source) {
    auto loaded = source(TRANSFER_RESOURCE);
    if (!loaded) return std::unexpected(fmt::format("Lathrim transfer effect: {}", loaded.error().text()));
    auto resource = std::make_shared<const data::SceneResource>(std::move(*loaded));
    const std::optional<std::uint32_t> name = spell_name_index(*resource, TRANSFER_MODEL);
    if (!name) return std::unexpected(fmt::format("Lathrim transfer effect is missing {}", TRANSFER_MODEL));
    const std::vector<std::uint32_t>* nodes = spell_clump_objects(*resource, *name);
    if (nodes == nullptr)
        return std::unexpected(fmt::format("Lathrim transfer effect {} has no clump nodes", TRANSFER_MODEL));
    TransferEffect effect;
    effect.nodes = *nodes;
    effect.resource = std::move(resource);
    return effect;
}

// Clearing the owner's entries first leaves it exactly one marker, so a restart in mid-effect does
// not mix old and new copies.
void start_transfer_marker(TransferEffect& effect, TransferOwner owner, bool suppressed) {
    erase_where(effect.markers, [&](const TransferMarker& m) { return m.owner == owner; });
    erase_where(effect.sparkles, [&](const TransferSparkle& s) { return s.owner == owner; });
    effect.markers.push_back({.owner = owner, .age = 0, .suppressed = suppressed});
    if (!suppressed) effect.timers[owner] = 0;
}

void catch_up_transfer_owner(TransferEffect& effect, TransferOwner owner, std::uint16_t target,
                             data::LcgStream& random) {
    const auto timer = effect.timers.find(owner);
    // Only an unsuppressed start creates a timer, so an owner without one has nothing to replay.
    if (timer == effect.timers.end()) return;
    const std::uint16_t start = timer->second;
    // With the timer at 5 and a target of 60 this replays 48 steps, from 5 to 52, and then stores
    // 60. A target at or below the timer replays nothing.
    const std::uint16_t end = std::min(target, CATCH_UP_LIMIT);
    for (std::uint16_t t = start; t < end; ++t) {
        // Seeding appends sparkles, so walk the markers by index.
        for (std::size_t i = 0; i < effect.markers.size(); ++i)
            if (effect.markers[i].owner == owner && seeds_now(effect.markers[i])) seed_one(effect, owner, random);
        for (TransferMarker& m : effect.markers)
            if (m.owner == owner) ++m.age;
        erase_where(effect.markers,
                    [&](const TransferMarker& m) { return m.owner == owner && m.age >= CATCH_UP_MARKER_END; });
        for (TransferSparkle& s : effect.sparkles)
            if (s.owner == owner) ++s.age;
        erase_where(effect.sparkles,
                    [&](const TransferSparkle& s) { return s.owner == owner && s.age > SPARKLE_LIFE; });
    }
    // The larger value is kept so that a late call with a small target cannot turn the timer back.
    timer->second = std::max(target, start);
}

// Needs neither a marker nor a timer, but still advances the shared stream by one draw, which
// shifts the angles of later sparkles.
void add_transfer_sparkle(TransferEffect& effect, TransferOwner owner, std::uint16_t age, data::LcgStream& random) {
    seed_one(effect, owner, random, age);
}

// A marker younger than 6 can still seed more sparkles after this.
void remove_transfer_sparkles(TransferEffect& effect, TransferOwner owner) {
    erase_where(effect.sparkles, [&](const TransferSparkle& s) { return s.owner == owner; });
}

void seed_transfer_sparkles(TransferEffect& effect, data::LcgStream& random) {
    for (const TransferMarker& m : effect.markers)
        if (seeds_now(m)) seed_one(effect, m.owner, random);
}

TransferPlacement transfer_sparkle_placement(const TransferSparkle& sparkle, const std::array<float, 3>& position) {
    const std::uint16_t a = sparkle.age;
    const auto af = static_cast<float>(a);
    // Scale grows from 0.1 at age 0 through 0.55 at age 5 to full size at age 10. Opacity rises
    // from 0 to 1 over the same ages, holds until 35, then falls to 0.4 at 38 and 0 at 40.
    const float s = a < 10 ? af * 0.9f / 10.0f + 0.1f : 1.0f;
    float o = 1.0f;
    if (a <= 10)
        o = af / 10.0f;
    else if (a >= 35)
        o = std::max(40.0f - af, 0.0f) / 5.0f;
    // The copy hangs 180 above its owner until age 10, then sinks 6.4 a frame: 173.6 at age 11 and
    // 20 from age 35 on.
    const float h = a <= 10 ? 180.0f
                            : static_cast<float>(std::min<std::int32_t>(a - 10, 25) * 160) / -25.0f + 180.0f;
    const float theta = af * SPIN_PER_FRAME + sparkle.start_angle;
    const float c = std::cos(theta);
    const float n = std::sin(theta);
    // The last four elements hold the translation, so scale and spin act about the model's own
    // origin and do not move the owner's position.
    return {.matrix = {s * c, s * n, 0.0f, 0.0f, -s * n, s * c, 0.0f, 0.0f, 0.0f, 0.0f, s, 0.0f, position[0],
                       position[1], position[2] + h, 1.0f},
            .opacity = o};
}

void draw_transfer_effect(const TransferEffect& effect, desktop::Layers& layers, const draw::Matrix4& camera,
                          const OwnerPositions& positions, const world::LightRig& lights) {
    // A default-constructed effect has no resource and draws nothing.
    if (effect.resource == nullptr) return;
    // The sparkles' object matrices, kept from call to call (main thread only): a warm frame allocates none.
    thread_local std::vector<draw::Matrix4> objects;
    for (const TransferSparkle& sparkle : effect.sparkles) {
        const auto at = positions.find(sparkle.owner);
        // An owner without a position is skipped for this frame only. Its sparkles keep ageing, so
        // they reappear further along.
        if (at == positions.end()) continue;
        const TransferPlacement placed = transfer_sparkle_placement(sparkle, at->second);
        if (effect.nodes.empty()) continue;
        // Every node gets the same matrix, so the model moves as one rigid piece.
        objects.assign(effect.nodes.size(), placed.matrix);
        for (const std::uint32_t node : effect.nodes) {
            const data::SceneObjectModel model = data::scene_object_model(*effect.resource, node);
            if (model.link == nullptr) continue;
            world::ClumpDraw clump{.world = placed.matrix, .scene = effect.resource.get(), .clump_id = model.id,
                                   .opacity = placed.opacity};
            if ((model.link->flags & LIT_MODEL) != 0) clump.lights = world::gather_scene_lights(lights, placed.matrix, 0);
            // Either of the two flag bits is enough to ask for the matrices.
            if ((model.link->flags & OBJECT_MATRICES) != 0) clump.objects = objects;
            world::push_clump_draw(layers, TRANSFER_LAYER, camera, std::move(clump), nullptr, world::ClumpShading{}, {},
                                   false, 0, world::CLUMP_FAR, 1);
        }
    }
}

// Runs after drawing, so age 40 is the last one a sparkle is drawn at.
void age_transfer_sparkles(TransferEffect& effect) {
    for (auto& [owner, frames] : effect.timers) frames = saturating_step(frames);
    for (TransferMarker& m : effect.markers) ++m.age;
    // A normal marker goes on reaching 13 and a suppressed one on reaching 3. Both limits lie past
    // the age that was last needed.
    erase_where(effect.markers,
                [](const TransferMarker& m) { return m.age > (m.suppressed ? SUPPRESSED_MARKER_LIFE : MARKER_LIFE); });
    for (TransferSparkle& s : effect.sparkles) ++s.age;
    erase_where(effect.sparkles, [](const TransferSparkle& s) { return s.age > SPARKLE_LIFE; });
}

}  // namespace ostwend::client

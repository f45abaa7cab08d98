/*
 * Loads the gate scene, runs its opening, looping and closing and pushes its clumps to the draw
 * layers. build_gate_ring fills a GateRing whose scene, transform, position and cursors the other
 * functions share, so it has to succeed before a ring is stepped or drawn. gate_ring_event just
 * writes a requested state; the next step_gate_ring swaps in that state's clip, moves the cursors
 * and queues sounds. The present functions then read the ring without changing it. The `finished`
 * byte carries the end of a clip from one step into the next.
 */
#include "world/town/lathrim_gate.hpp"

#include <string>
#include <string_view>

#include "data/core/invariant.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/named_record.hpp"
#include "data/scene/scene_resource.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/clump_switches.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view GATE_BASE_CLIP = "ANM_xmgtcir1";
constexpr std::string_view GATE_OPEN_CLIP = "ANM_xmgtcir2";
constexpr std::string_view GATE_LOOP_CLIP = "ANM_xmgtcir3";
constexpr std::string_view GATE_CLOSE_CLIP = "ANM_xmgtcir4";
// Compared with the counter before it is incremented, so the sound falls on the 31st step spent in
// GATE_OPENING, when the counter reads 30.
constexpr std::uint32_t GATE_OPEN_SOUND_STEP = 30;
constexpr data::NativeFloat GATE_TURN{0xC0490FDBu};  // -pi
constexpr std::uint16_t GATE_LIT_FLAG = 0x0001;

// A state's clip at its start; build_gate_ring checked all of them.
ClipCursor gate_state_clip(const data::SceneResource& scene, std::string_view name, const char* what) {
    const auto cursor = find_animation_index(scene, name);
    // A missing clip is a broken invariant here and not a load error, since build_gate_ring
    // refuses a scene without the three state clips.
    if (!cursor) data::invariant_failure(what);
    return *cursor;
}

}  // namespace

std::expected<GateRing, data::AssetError> build_gate_ring(const SceneSource& source,
                                                          const data::SceneResource& town_scene) {
    auto loaded = source("chgate");
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    GateRing ring;
    ring.scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    const data::SceneResource& scene = *ring.scene;

    const auto dummy = data::lookup_named_record("DMY_gate", town_scene.index, town_scene.metadata.dummies);
    if (!dummy) return std::unexpected(data::AssetError::not_found("DMY_gate"));
    // Half a turn about axis 2, zero turns about the other two, then the dummy's position added to
    // row 3. The translation comes last so that the turn does not swing it around the origin. The
    // dummy's own rotation is not read.
    data::NativeMat4 m = data::vu_rotate_matrix(data::native_identity_matrix(), 2, GATE_TURN);
    m = data::vu_rotate_matrix(m, 1, data::NATIVE_ZERO);
    m = data::vu_rotate_matrix(m, 0, data::NATIVE_ZERO);
    for (std::size_t c = 0; c < 3; ++c) m[3][c] = data::native_plus(m[3][c], dummy->position[c]);
    ring.transform = m;
    ring.position = {dummy->position[0], dummy->position[1], dummy->position[2], data::NATIVE_ONE};

    // The indices are not kept. The lookup makes the load fail when a clump is absent, because
    // drawing goes by the posed objects and would report nothing.
    for (const std::string_view name : {std::string_view{"CMP_xmgtwav0"}, std::string_view{"CMP_xmgtcir0"}})
        if (!scene_object_index(scene, name)) return std::unexpected(data::AssetError::not_found(std::string{name}));
    const auto base = find_animation_index(scene, GATE_BASE_CLIP);
    if (!base) return std::unexpected(data::AssetError::not_found(std::string{GATE_BASE_CLIP}));
    const auto open = find_animation_index(scene, GATE_OPEN_CLIP);
    if (!open) return std::unexpected(data::AssetError::not_found(std::string{GATE_OPEN_CLIP}));
    // step_gate_ring looks these clips up again by name and has no way to return an error, so a
    // missing one has to be caught now.
    for (const std::string_view name : {GATE_OPEN_CLIP, GATE_LOOP_CLIP, GATE_CLOSE_CLIP})
        if (!find_animation_index(scene, name)) return std::unexpected(data::AssetError::not_found(std::string{name}));
    ring.base_cursor = *base;
    ring.state_cursor = *open;
    ring.object_pairs = scene.object_pairs;
    return ring;
}

// Settles the state first and moves the cursors afterwards, so a clip just swapped in has already
// advanced once when it is drawn. The caller must keep an absent ring away: the scene is
// dereferenced at once, and an advance overwrites `finished` with 0 or 1, which would lose the
// GATE_RING_ABSENT mark.
void step_gate_ring(GateRing& ring, std::vector<TownSoundCue>& cues) {
    const data::SceneResource& scene = *ring.scene;
    bool advance = true;
    std::optional<std::int32_t> sound;
    switch (ring.state) {
        case GATE_IDLE: advance = false; break;
        case GATE_OPEN_REQUESTED:
            ring.state_cursor = gate_state_clip(scene, GATE_OPEN_CLIP, "validated Lathrim Gate open clip");
            ring.state = GATE_OPENING;
            ring.opening_steps = 0;
            break;
        case GATE_OPENING:
            // Set by the previous step's advance. The open clip still advances once more in this
            // step, and the loop clip replaces it in the next one.
            if (ring.finished != 0) {
                ring.finished = 0;
                ring.state = GATE_LOOP_REQUESTED;
            }
            if (ring.opening_steps++ == GATE_OPEN_SOUND_STEP) sound = GATE_SOUND_OPEN;
            break;
        case GATE_LOOP_REQUESTED:
            ring.state_cursor = gate_state_clip(scene, GATE_LOOP_CLIP, "validated Lathrim Gate loop clip");
            ring.state = GATE_LOOPING;
            break;
        case GATE_CLOSE_REQUESTED:
            ring.state_cursor = gate_state_clip(scene, GATE_CLOSE_CLIP, "validated Lathrim Gate close clip");
            ring.state = GATE_CLOSING;
            sound = GATE_SOUND_CLOSE;
            break;
        case GATE_CLOSING:
            // Going idle stops the state cursor in the same step, so `finished` stays 0 while the
            // ring is idle.
            if (ring.finished != 0) {
                ring.finished = 0;
                ring.state = GATE_IDLE;
                advance = false;
            }
            break;
        default: break;
    }
    advance_clip_cursor(ring.base_cursor, scene);
    // Written anew whenever the state clip advances, the step of a request included, so a loop
    // clip that ended just before a close request cannot cut the closing clip short.
    if (advance) ring.finished = advance_clip_cursor(ring.state_cursor, scene) ? 1 : 0;
    if (sound) cues.push_back({.kind = TOWN_CUE_SOUND, .sound = *sound, .position = ring.position});
}

void present_gate_ring(const GateRing& ring, desktop::Layers& layers, std::int16_t layer, const Matrix4& view,
                       const LightRig& rig, const ClipCursor& cursor) {
    const data::SceneResource& scene = *ring.scene;
    if (cursor.clip >= scene.clips.size()) data::invariant_failure("gate clip index out of range");
    const UvOffsetMap uv = evaluate_clip_uv_animations(cursor, scene);
    // The keyed states are read at a whole frame; the division drops the fraction, so a
    // sample_frame of 640 reads frame 2.
    const std::vector<ClumpSwitch> switches =
        own_keyed_states(data::collect_keyed_states_at(scene.clips[cursor.clip].morphs, cursor.sample_frame / 256u));
    // The posed objects are the gate's clumps themselves, drawn in pose order.
    for (const PosedObject& posed : evaluate_clip_pose(cursor, scene, host_matrix_of(ring.transform))) {
        const auto link = scene.model_links.find(posed.object_id);
        if (link == scene.model_links.end()) continue;
        ClumpDraw draw{.world = posed.world,
                       .objects = {},
                       .scene = &scene,
                       .texture_overrides = &uv,
                       .lights = std::nullopt,
                       .extra_bound_clumps = collect_switched_clumps(switches, ring.object_pairs, posed.object_id),
                       .palette_bindings = {},
                       .clump_id = posed.object_id,
                       .opacity = 1.0f};
        // Without the flag the draw keeps its empty lights.
        if ((link->second.flags & GATE_LIT_FLAG) != 0) draw.lights = gather_scene_lights(rig, posed.world, 0);
        push_clump_draw(layers, layer, view, std::move(draw), nullptr, ClumpShading{}, {}, false, 0, CLUMP_FAR, 1);
    }
}

void present_gate_ring_states(const GateRing& ring, desktop::Layers& layers, std::int16_t base_layer,
                              const Matrix4& view, const LightRig& rig) {
    present_gate_ring(ring, layers, base_layer, view, rig, ring.base_cursor);
    if (ring.state != GATE_IDLE) present_gate_ring(ring, layers, 0, view, rig, ring.state_cursor);
}

void gate_ring_event(GateRing& ring, std::int16_t event) {
    if (ring.finished == GATE_RING_ABSENT) return;
    // An open request during closing goes straight to the loop clip, without the opening clip or
    // its sound. Event values other than these two leave the state alone.
    if (event == GATE_EVENT_CLOSE) ring.state = GATE_CLOSE_REQUESTED;
    else if (event == GATE_EVENT_OPEN) ring.state = ring.state == GATE_IDLE ? GATE_OPEN_REQUESTED : GATE_LOOP_REQUESTED;
}

std::optional<data::NativeVec4> gate_ring_position(const GateRing& ring) {
    if (ring.finished == GATE_RING_ABSENT) return std::nullopt;
    return ring.position;
}

}  // namespace ostwend::world

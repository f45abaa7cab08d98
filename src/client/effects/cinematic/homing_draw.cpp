/*
 * Draws what the homing cinematic world put out in its last step, and the screen-wide flashes that
 * go with it. Each output is a variant that HomingPass sends to the matching overload, which moves
 * the position to the ring copy nearest the view, builds a world matrix and chooses a clump, a
 * clip or a sprite. These end in the two shared helpers or directly in the sink. The world is not
 * stepped here, so its outputs must be up to date beforehand. The state is changed just to
 * remember which warnings were already logged.
 */
#include "client/effects/cinematic/homing_draw.hpp"

#include "client/effects/cinematic/homing_fx.hpp"
#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/cinematic/homing_cinematic.hpp"
#include "data/effect/cinematic_steps/falling_models.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/native/host_single.hpp"
#include "data/view/gs_draw_items.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/sprite_prims.hpp"
#include "platform/logging.hpp"

#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace ostwend::client {

namespace {

using data::NATIVE_ONE;
using data::NATIVE_ZERO;
using data::NativeFloat;
using data::NativeVec3;
using data::NativeVec4;

constexpr NativeFloat HOMING_QUARTER_BACK{0xBFC90FDBu};  // -pi/2
constexpr NativeFloat HOMING_THREE{0x40400000u};
constexpr NativeFloat HOMING_FIFTY{0x42480000u};
constexpr NativeFloat HOMING_FIVE{0x40A00000u};
constexpr NativeFloat HOMING_F512{0x44000000u};
constexpr NativeFloat HOMING_F384{0x43C00000u};
// Turns about different axes do not commute, so the two orders, Z Y X here and X Y Z below, give
// different poses and cannot be exchanged.
constexpr std::array<std::uint32_t, 3> HOMING_STANDARD_TURNS{2, 1, 0};
constexpr std::array<std::uint32_t, 3> HOMING_FLASH_TURNS{0, 1, 2};
constexpr std::uint32_t HOMING_TINT_PRIORITY = 0x7FFFFFFFu;

const platform::Logger& homing_draw_log() {
    static const platform::Logger log{"ostwend::client::homing_draw"};
    return log;
}

// The sprite of a kind-10 code 134..140.
std::size_t homing_code_sprite(std::uint32_t code) {
    // The sprite numbers do not follow the codes, so the mapping has to be spelled out; any other
    // code stops the program.
    switch (code) {
        case 134: return 4;
        case 135: return 6;
        case 136: return 0;
        case 137: return 1;
        case 138: return 3;
        case 139: return 8;
        case 140: return 7;
        default: data::invariant_failure("internal error: entered unreachable code");
    }
}

// The position of an element bit 4..128 in the swap tables.
std::size_t homing_element_slot(std::uint32_t element) {
    // Each bit takes its power of two less 2, so 4 (2^2) gives 0 and 128 (2^7) gives 5. Elements 1
    // and 2 and combined bits have no slot and stop the program.
    switch (element) {
        case 4: return 0;
        case 8: return 1;
        case 16: return 2;
        case 32: return 3;
        case 64: return 4;
        case 128: return 5;
        default: data::invariant_failure("internal error: entered unreachable code");
    }
}

// Returns a reference into the map, valid while that entry stays in place. An unknown name stops
// the program, so asset names must match the keys the state was loaded with.
template <class Map>
const auto& homing_entry(const Map& map, std::string_view name) {
    const auto it = map.find(name);
    if (it == map.end()) data::invariant_failure("no entry found for key");
    return it->second;
}

NativeVec3 homing_xyz(const NativeVec4& v) { return {v[0], v[1], v[2]}; }

// Holds references to the state and the sink, so a pass must not outlive either; it is built for
// one walk over the outputs.
class HomingPass {
public:
    HomingPass(HomingCinematicFx& state, SpellDrawSink& sink, const HomingViewOrigin& origin)
        : state_(state), origin_(origin), sink_(sink) {}

    void draw(const data::CinematicOutput& output) {
        // The overload is chosen by the output's type, so a new kind of output needs a draw_visual
        // of its own.
        std::visit([&](const auto& visual) { draw_visual(visual); }, output);
    }

private:
    // x and y on the ring copy nearest the reference unless there is no ring; z and w as they are.
    NativeVec4 placed(const NativeVec4& p) const {
        if (origin_.no_ring) return p;
        // The delta is the offset from the reference to the nearest copy. Adding it back to the
        // reference keeps a piece just across the ring's seam next to the view instead of a full
        // ring away.
        const NativeVec4 d = data::field_ring_delta(origin_.reference, p);
        return {data::native_plus(origin_.reference[0], d[0]), data::native_plus(origin_.reference[1], d[1]), p[2], p[3]};
    }

    // The starting matrix for the turns: since the scale is in it first, it acts along the model's
    // own axes.
    static data::NativeMat4 diagonal(const NativeVec3& scale) {
        data::NativeMat4 m{};
        for (std::size_t i = 0; i < 3; ++i) m[i][i] = scale[i];
        m[3][3] = NATIVE_ONE;
        return m;
    }

    // diag(scale) turned about Z, then Y, then X, each natively (0.0 too), the position added.
    static draw::Matrix4 standard(const NativeVec4& rotation, const NativeVec4& scale, const NativeVec4& at) {
        return spell_host_matrix(
            spell_native_world(homing_xyz(scale), homing_xyz(rotation), homing_xyz(at), HOMING_STANDARD_TURNS));
    }

    void clump(std::string_view name, const draw::Matrix4& world, NativeFloat alpha,
               std::span<const draw::WordPair> swaps = {}) {
        draw_homing_clump(sink_, state_, name, world, data::host_single(alpha), swaps);
    }

    // Plays a shared clip at the output's own time. The cursor is copied from the state and its
    // two frame fields are overwritten, so outputs using the same clip do not disturb each other.
    void clip(std::string_view name, const data::AnimationClock& clock, const draw::Matrix4& world, NativeFloat alpha,
              std::span<const draw::WordPair> swaps = {}) {
        world::ClipCursor cursor = homing_entry(state_.clips, name);
        cursor.frame = clock.time;
        cursor.sample_frame = clock.frame;
        draw_homing_clip(sink_, state_, cursor, world, alpha, swaps);
    }

    void sprite(std::size_t index, const NativeVec4& at, std::uint16_t frame, NativeFloat alpha, SpriteScale scale) {
        const SharedEffSprite& sprite = state_.sprites[index];
        // Sprites are held by pointer and may still be empty; drawing before the load is stopped
        // here.
        if (!sprite) data::invariant_failure("homing sprite drawn before it was loaded");
        sink_.push_spell_sprite(*sprite, {.position = homing_xyz(at), .frame = frame, .alpha = alpha, .scale = scale,
                                          .roll = NATIVE_ZERO});
    }

    void draw_visual(const data::WaterPieceOutput& v) {
        const data::WaterPiece& piece = v.piece;
        const NativeVec4 at = placed(piece.position);
        data::NativeMat4 m = diagonal(homing_xyz(piece.scale));
        // The axis number serves both as the axis to turn about and as the index of its angle.
        for (const std::uint32_t axis : HOMING_FLASH_TURNS) m = data::vu_rotate_matrix(m, axis, piece.rotation[axis]);
        // An extra quarter turn back about Z, applied after the piece's own turns.
        m = data::vu_rotate_matrix(m, 2, HOMING_QUARTER_BACK);
        // Written last, so the turns act on the model and leave the position alone.
        m[3] = {at[0], at[1], at[2], NATIVE_ONE};
        clump(piece.asset, spell_host_matrix(m), piece.value);
    }

    void draw_visual(const data::ClipOutput& v) {
        clip("ANM_x403", v.clock, standard(v.rotation, v.scale, placed(v.position)), v.fade);
    }

    void draw_visual(const data::ModelOutput& v) {
        clump(v.asset, standard(v.rotation, v.scale, placed(v.position)), v.fade);
    }

    // This output is drawn at full alpha; unlike most others here it passes no fade.
    void draw_visual(const data::OrbOutput& v) {
        clip("ANM_x603", v.clock, standard(v.rotation, v.scale, placed(v.position)), NATIVE_ONE);
    }

    void draw_visual(const data::CentreOutput& v) {
        sprite(HOMING_SPRITE_CENTRE, placed(v.centre), 0, NATIVE_ONE, {HOMING_FIFTY, HOMING_FIFTY});
    }

    void draw_visual(const data::PieceOutput& v) {
        const draw::Matrix4 world = standard(v.rotation, v.scale, placed(v.position));
        // The flag decides in which table the asset name is looked up, clips or clumps, so the two
        // must agree.
        if (v.has_animation != 0) clip(v.asset, v.clock, world, v.fade);
        else clump(v.asset, world, v.fade);
    }

    // What the falling transforms read of a piece: its rotation, the scale it carries for the drawing side,
    // its spin as the extra yaw and its model byte.
    static data::FallingModel falling_model(const data::FallingPiece& piece) {
        return {.angles = homing_xyz(piece.rotation),
                .scale = homing_xyz(piece.further),
                .extra_yaw = piece.spin,
                .variant = piece.drawn};
    }

    void draw_visual(const data::FallingOutput& v) {
        const data::FallingModel model = falling_model(v.piece);
        const std::optional<std::string_view> name = data::falling_model_name(model, v.element);
        // The server's falling spells of elements 32 and 64 have pieces but no model: they fall unseen.
        if (!name) {
            // The exchange sets the flag as it reads it, so the warning appears once for this
            // state and names just the first such element.
            if (!std::exchange(state_.modelless_falling_noted, true))
                homing_draw_log().warn("homing draw: a falling piece of element {} has no model; it is not drawn",
                                       v.element);
            return;
        }
        const draw::Matrix4 world =
            spell_host_matrix(data::falling_model_transform(model, v.element, placed(v.piece.position)));
        // The animated form is two draws at the same matrix: the clip and a fixed clump with it.
        if (v.has_animation != 0) {
            clip(*name, v.clock, world, NATIVE_ONE);
            clump("CMP_x100", world, NATIVE_ONE);
        } else {
            clump(*name, world, NATIVE_ONE);
        }
    }

    void draw_visual(const data::ThunderSegment& v) {
        // The transform arrives complete, with the position in row 3; a copy is changed so that
        // just this row moves to the nearest ring copy.
        data::NativeMat4 m = v.transform;
        const NativeVec4 at = placed(v.transform[3]);
        m[3] = at;
        clump("CMP_x012", spell_host_matrix(m), v.fade);
    }

    void draw_visual(const data::HomingOutput& v) {
        const NativeVec4 at = placed(v.position);
        // Asset kind 0 (the water models) also turns a quarter back about z and keeps its place whole.
        const draw::Matrix4 world = spell_host_matrix(data::falling_object_transform(
            {at[0], at[1], at[2], NATIVE_ONE}, homing_xyz(v.rotation), homing_xyz(v.scale), v.state == 0 ? 2 : 0));
        // Both state numbers together choose the asset, and the animation flag then says whether
        // that name is a clip or a clump.
        const std::string_view name = data::homing_asset_name(v.state, v.second_state);
        if (v.has_animation != 0) clip(name, v.clock, world, v.fade);
        else clump(name, world, v.fade);
    }

    void draw_visual(const data::TriggerOutput& v) {
        // This output carries no rotation, yet the three zero turns still go through the common
        // builder.
        const NativeVec4 at = placed(v.position);
        const draw::Matrix4 world = spell_host_matrix(
            spell_native_world(homing_xyz(v.scale), {NATIVE_ZERO, NATIVE_ZERO, NATIVE_ZERO}, homing_xyz(at),
                               HOMING_STANDARD_TURNS));
        // Kept in a local because the span passed below points at it until the call returns.
        const draw::WordPair swap = state_.swaps.x031[homing_element_slot(v.element)];
        clump("CMP_x031", world, v.fade, {&swap, 1});
    }

    void draw_visual(const data::EmitterOutput& v) {
        // The tag is used as the sprite's frame number, and the size is a fixed 5 by 5.
        sprite(homing_code_sprite(v.code), placed(v.position), v.tag, v.fade, {HOMING_FIVE, HOMING_FIVE});
    }

    void draw_visual(const data::ShotOutput& v) {
        // The scale is a constant 3 on each axis; the output supplies rotation, position and fade.
        clump(v.asset, standard(v.rotation, {HOMING_THREE, HOMING_THREE, HOMING_THREE, NATIVE_ONE}, placed(v.position)),
              v.fade);
    }

    void draw_visual(const data::WaterSnapshotOutput& v) {
        // The snapshot holds either a drop, drawn as a sprite whose frame is the drop's index, or
        // a falling piece, drawn as a model below.
        if (const auto* drop = std::get_if<data::WaterDropSnapshot>(&v.item)) {
            sprite(HOMING_SPRITE_DROP, placed(drop->position), static_cast<std::uint16_t>(drop->index),
                   drop->carried[0], {drop->second[0], drop->second[1]});
            return;
        }
        const data::FallingPiece& piece = std::get<data::FallingSnapshot>(v.item).piece;
        static constexpr std::array<std::string_view, 4> water{"CMP_x202a", "CMP_x202b", "CMP_x202c", "CMP_x202d"};
        // Must come before the lookup, as the model number is used directly as an index: 0 gives
        // the name ending in a and 3 the one ending in d.
        if (piece.drawn >= water.size()) data::invariant_failure("water piece model index outside 0..3");
        // Goes through the same transform as other falling pieces, with the element fixed at 8.
        const draw::Matrix4 world =
            spell_host_matrix(data::falling_model_transform(falling_model(piece), 8, placed(piece.position)));
        clump(water[piece.drawn], world, NATIVE_ONE);
    }

    void draw_visual(const data::GroundFadeOutput& v) {
        const NativeVec4 at = placed(v.first);
        // One number scales the three axes alike, and the turns run X, Y, Z, unlike most of the
        // models above.
        const draw::Matrix4 world =
            spell_host_matrix(spell_native_world({v.a, v.a, v.a}, homing_xyz(v.second), homing_xyz(at), HOMING_FLASH_TURNS));
        // Model and palette are both chosen by the code, so flash_clump and flash_swap must accept
        // the same set of codes.
        const draw::WordPair swap = flash_swap(v.code);
        clump(flash_clump(v.code), world, v.b, {&swap, 1});
    }

    void draw_visual(const data::AnimatedOutput& v) {
        // The whole palette list for this code is passed on, not a single pair; a code without a
        // list stops the program.
        const auto palettes = state_.element_palettes.find(v.code);
        if (palettes == state_.element_palettes.end()) data::invariant_failure("no entry found for key");
        clip("ANM_x305", v.clock, standard(v.second, v.growth, placed(v.first)), v.fade, palettes->second);
    }

    static std::string_view flash_clump(std::uint32_t code) {
        // Seven neighbouring codes share one model and differ in palette alone.
        if (code >= 161 && code <= 167) return "CMP_x030";
        switch (code) {
            case 190:
            case 191:
            case 194:
            case 195:
            case 196: return "CMP_x037";
            case 200:
            case 202: return "CMP_x038";
            default: data::invariant_failure("internal error: entered unreachable code: recovered cinematic flash resource");
        }
    }

    draw::WordPair flash_swap(std::uint32_t code) const {
        const HomingPaletteSwaps& s = state_.swaps;
        // Code 161 reads entry 0 and code 167 entry 6, so the list needs seven entries.
        if (code >= 161 && code <= 167) return state_.flash_palettes[code - 161];
        // The slots follow the order of the codes with the gaps closed: 191 is slot 1 and 194 is
        // slot 2. A new code in between must not shift the existing ones.
        switch (code) {
            case 190: return s.x037[0];
            case 191: return s.x037[1];
            case 194: return s.x037[2];
            case 195: return s.x037[3];
            case 196: return s.x037[4];
            case 200: return s.x003[0];
            case 202: return s.x003[1];
            default: data::invariant_failure("internal error: entered unreachable code: recovered cinematic flash resource");
        }
    }

    // Not const, because drawing sets the flags that keep warnings from repeating.
    HomingCinematicFx& state_;
    HomingViewOrigin origin_;
    SpellDrawSink& sink_;
};

// The lowest byte comes first: 0x80402010 becomes 0x10, 0x20, 0x40, 0x80.
std::array<std::uint8_t, 4> homing_rgba(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

}  // namespace

// Wraps the frame's layers and cameras in a sink that lives for this one call.
void advance_homing_cinematics(HomingCinematicFx& state, const HomingFrame& frame) {
    LayersSpellDrawSink sink{frame.layers, frame.sprite_camera, frame.sprite_view, frame.view, frame.lights};
    draw_homing_visuals(state, sink, frame.origin);
}

void draw_homing_visuals(HomingCinematicFx& state, SpellDrawSink& sink, const HomingViewOrigin& origin) {
    HomingPass pass{state, sink, origin};
    // Outputs reach the sink in the order the world lists them.
    for (const data::CinematicOutput& output : state.world.outputs) pass.draw(output);
}

// Looks up the clump's object list by name and draws it from the shared scene. An unknown name or
// a scene that is not loaded stops the program, while an object without a model is skipped.
void draw_homing_clump(SpellDrawSink& sink, const HomingCinematicFx& state, std::string_view name,
                       const draw::Matrix4& world, float alpha, std::span<const draw::WordPair> swaps) {
    const std::vector<std::uint32_t>& objects = homing_entry(state.clumps, name);
    if (!state.scene) data::invariant_failure("homing clump drawn before its scene was loaded");
    draw_family_clump(sink, *state.scene, objects, world, alpha, swaps, MissingSpellModel::Skip, "");
}

void draw_homing_clip(SpellDrawSink& sink, HomingCinematicFx& state, const world::ClipCursor& cursor,
                      const draw::Matrix4& world, NativeFloat alpha, std::span<const draw::WordPair> swaps) {
    if (!state.scene) data::invariant_failure("homing clip drawn before its scene was loaded");
    // Here the opacity is a plain product, where the delayed clumps ask for the native cut-off, so
    // the two fade differently.
    const AnimatedClumpFaults faults = draw_animated_clump(
        sink, *state.scene, cursor, world, alpha,
        {.opacity = AnimatedClumpOpacity::PlainProduct, .palette = swaps, .object_pairs = &state.object_pairs});
    // The loader checks clip poses, not skin groups: an ungrouped skin is the disc's, left out so the rest draws.
    if (faults.ungrouped_skin && !std::exchange(state.ungrouped_skin_noted, true))
        homing_draw_log().warn("validated cinematic animation: skinned object {} belongs to no skin group; it is not drawn",
                               *faults.ungrouped_skin);
}

// Builds one quad per tint rectangle and pushes them together as one group, then adds the optional
// full-screen quad on a layer of its own.
void draw_screen_flashes(const HomingCinematicFx& state, desktop::Layers& layers) {
    // Covers the 512 by 384 screen; it serves both the corner conversion in the loop and the
    // register of the quad at the end.
    const desktop::Scissor scissor =
        desktop::scissor_for_rect(NATIVE_ZERO, NATIVE_ZERO, HOMING_F512, HOMING_F384, NATIVE_ONE, NATIVE_ONE);
    std::vector<draw::Cmd> group;
    group.reserve(state.screen_rects.size());
    for (const data::ScreenTintEntry& entry : state.screen_rects) {
        const auto& [x, y, width, height] = entry.rect;
        const NativeFloat right = data::native_plus(x, width);
        const NativeFloat bottom = data::native_plus(y, height);
        draw::Prim prim;
        const auto rgba = homing_rgba(entry.colour);
        // Top left, top right, bottom left, bottom right: the order a triangle strip needs to fill
        // the rectangle with two triangles.
        for (const auto& [cx, cy] : std::array<std::pair<NativeFloat, NativeFloat>, 4>{
                 {{x, y}, {right, y}, {x, bottom}, {right, bottom}}}) {
            const auto [w1, w2] = desktop::offset_clip_rect(scissor, cx, cy);
            // The corners come back in sixteenths of a pixel with an offset added. Removing 0x7000
            // and dividing by 16 turns 0x7010 into x = 1; y does the same with 0x7200, so 0x7280
            // becomes 8.
            prim.vertices.push_back({.x = static_cast<float>(w1 - 0x7000) * (1.0f / 16.0f),
                                     .y = static_cast<float>(w2 - 0x7200) * (1.0f / 16.0f),
                                     .z = 0,
                                     .u = 0.0f,
                                     .v = 0.0f,
                                     .rgba = rgba});
        }
        prim.state.scissor = draw::FULL_FRAME_SCISSOR;
        prim.state.blend = draw::Blend::ALPHA;
        // An exact comparison: a rectangle of 0, 0, 512, 384 counts as whole, one of height 383
        // does not and gets the centred scale class.
        const bool whole = x == NATIVE_ZERO && y == NATIVE_ZERO && width == HOMING_F512 && height == HOMING_F384;
        prim.state.scale_class = whole ? draw::ScaleClass::Fixed : draw::ScaleClass::Centre;
        prim.kind = draw::PrimKind::TriangleStrip;
        group.emplace_back(std::move(prim));
    }
    // Pushed even when there are no rectangles, in which case the group is empty.
    desktop::push_layer_group(layers, HOMING_FLASH_LAYER, std::move(group));

    // The quad is optional; without it the tint layer receives nothing from here.
    if (!state.screen_quad) return;
    const data::ScreenRect screen = data::gs_rect_to_screen(NATIVE_ZERO, NATIVE_ZERO, HOMING_F512, HOMING_F384);
    const data::PackedQuad corners =
        data::rotated_quad_corners(NativeFloat{state.screen_quad->parameter}, NATIVE_ZERO, screen, scissor.gs_register);
    desktop::push_layer_group(layers, HOMING_TINT_LAYER,
                              draw::Cmd{desktop::gs_vertices_draw_item(corners, HOMING_TINT_PRIORITY,
                                                                       state.screen_quad->colour, scissor.gs_register,
                                                                       draw::FrameTexture{})});
}

// Appends two requests for the owner, the value action with 0 and then the finish action; the list
// order puts the value ahead of the finish.
void append_owner_requests(std::vector<ParticleRequest>& requests, std::uint64_t owner) {
    for (const std::uint8_t action : {PARTICLE_ACTION_VALUE, PARTICLE_ACTION_FINISH})
        requests.push_back({.kind = PARTICLE_REQUEST_WOOD_ACTION, .effect = owner, .action = action, .value = 0});
}

}  // namespace ostwend::client

/*
 * Walks the list of spell draw entries and turns each into sprites, clumps and shadows.
 * SpellEntryPass reads an entry's kind, checks that the record and loaded assets match it, and
 * then draws the entry itself, calls its family's free function or hands it to a
 * SpellFamilyDrawers. The implementation here serves casts, phase actors, ground clumps and
 * delayed clumps from the field's own state. step_spell_effects ties these together with a sink
 * over the view's layers. Assets must be loaded before entries that use them are drawn.
 */
#include "client/effects/spells/spell_draw_pass.hpp"

#include "client/effects/clumps/effect_clumps.hpp"
#include "client/effects/combat/field_effect_state.hpp"
#include "client/effects/particles/cast_fx.hpp"
#include "client/effects/spells/family_clump.hpp"
#include "data/core/invariant.hpp"
#include "data/effect/fades.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "platform/logging.hpp"
#include "world/model/pose.hpp"

#include <array>
#include <utility>
#include <string_view>

namespace ostwend::client {

namespace {

// Same curve as the ring's fade: full up to 3000 units, falling to 0 at 5000.
constexpr NativeFloat PASS_FADE_FAR{0x459C4000u};    // 5000.0
constexpr NativeFloat PASS_FADE_BAND{0x44FA0000u};   // 2000.0
// Opacity has to be above this value, not equal to it, for the viewed clump's objects and for
// spray pieces 15 to 18.
constexpr NativeFloat CLUMP_CUTOFF{0x3C000000u};  // 1/128
constexpr float VIEWED_SHADOW_FLOAT = 450.0f;
constexpr std::uint8_t VIEWED_SHADOW_ALPHA = 128;
constexpr std::array<std::uint32_t, 3> VIEWED_TURN_AXES{0, 1, 2};

// The logger is a function-local static, so it is built at first use rather than during program
// start-up.
const platform::Logger& spell_draw_log() {
    static const platform::Logger log{"ostwend::client::spell_draw_pass"};
    return log;
}

// Strictly above zero, so a fully faded piece counts as not positive.
bool native_positive(NativeFloat x) { return data::native_less(data::NATIVE_ZERO, x); }

// The position with its ground axes unwrapped next to the space's origin, z as stored.
data::NativeVec3 placed_position(const data::CoordinateSpace& space, const data::NativeVec3& p) {
    // The 1 in the fourth slot is just filler for the call; the result takes only x and y from it.
    const NativeVec4 unwrapped = data::unwrap_near_origin(space, {p[0], p[1], p[2], data::NATIVE_ONE});
    return {unwrapped[0], unwrapped[1], p[2]};
}

// Identity turned about z, y, then x, its upper 3 × 3 scaled, the position as its last row.
data::NativeMat4 turned_scaled_world(const data::NativeVec3& rotation, NativeFloat scale, const data::NativeVec3& at) {
    // The order matters. The turns come first, the scale then touches just the upper 3 × 3, and
    // the position is written last, so it is neither turned nor scaled. Scale 2 at x = 100
    // therefore leaves the object at 100 and doubles its size.
    data::NativeMat4 w = data::native_identity_matrix();
    w = data::vu_rotate_matrix(w, 2, rotation[2]);
    w = data::vu_rotate_matrix(w, 1, rotation[1]);
    w = data::vu_rotate_matrix(w, 0, rotation[0]);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) w[r][c] = data::native_mul(w[r][c], scale);
    w[3] = {at[0], at[1], at[2], data::NATIVE_ONE};
    return w;
}

// An entry keeps its kind apart from its record, so the two can disagree. This check turns such a
// mismatch into an invariant failure before any field is read.
template <typename Record>
const Record& entry_record(const SpellDrawEntry& entry) {
    const Record* record = std::get_if<Record>(&entry.record);
    if (record == nullptr) data::invariant_failure("spell draw entry of a kind with another kind's record");
    return *record;
}

// Each family's assets are optional until loaded; an entry for an unloaded family is an invariant
// failure, not a skipped draw.
template <typename Assets>
const Assets& family_assets(const std::optional<Assets>& assets) {
    if (!assets) data::invariant_failure("spell family drawn before its assets were loaded");
    return *assets;
}

// Lives for a single walk over the entries and keeps references to everything it is given, so the
// state, sink, drawers and view must outlive it. The family frame is built once and shared by the
// wave, falling, burst and special ring draws.
class SpellEntryPass {
public:
    SpellEntryPass(SpellDrawState& state, SpellDrawSink& sink, SpellFamilyDrawers& families, const SpellPassView& view)
        : state_(state), assets_(state.assets), sink_(sink), families_(families), view_(view),
          family_frame_{sink, view.eye, view.space} {}

    // The kind alone chooses the branch, and entry_record then confirms the record's type. The
    // calls on families_ receive the view instead of sink_, so where they draw is up to that
    // object.
    void draw(const SpellDrawEntry& entry) {
        switch (entry.kind) {
            case SPELL_DRAW_WAVE:
                draw_physical_wave(family_assets(assets_.wave), entry_record<PhysicalWaveDraw>(entry), family_frame_);
                break;
            case SPELL_DRAW_HOMING: draw_homing(entry_record<HomingPieceDraw>(entry)); break;
            case SPELL_DRAW_FALLING:
                draw_falling(family_assets(assets_.falling), entry_record<FallingDraw>(entry), family_frame_);
                break;
            case SPELL_DRAW_BURST:
                draw_burst(family_assets(assets_.burst), entry_record<BurstDraw>(entry), family_frame_);
                break;
            case SPELL_DRAW_CAST: families_.start_cast_effect(entry_record<CastDraw>(entry), view_); break;
            case SPELL_DRAW_RING_MODEL:
                draw_ring_model(family_assets(assets_.ring), entry_record<RingModelDraw>(entry), sink_);
                break;
            // The first argument picks the phase set: 0 for block, 1 for drain.
            case SPELL_DRAW_BLOCK_PHASE: families_.pose_phase_actor(0, entry_record<PhaseDraw>(entry), view_); break;
            case SPELL_DRAW_DRAIN_PHASE: families_.pose_phase_actor(1, entry_record<PhaseDraw>(entry), view_); break;
            case SPELL_DRAW_VIEWED_CLUMP: draw_viewed_clump(entry_record<ViewedClumpDraw>(entry)); break;
            case SPELL_DRAW_SPECIAL_RING:
                draw_special_ring(family_assets(assets_.ring), entry_record<SpecialRingDraw>(entry), family_frame_);
                break;
            case SPELL_DRAW_GROUND_CLUMP:
                families_.update_ground_clump(entry_record<GroundClumpDraw>(entry), view_);
                break;
            case SPELL_DRAW_SPRAY_PIECE: draw_spray_piece(entry_record<GroundSprayPieceDraw>(entry)); break;
            case SPELL_DRAW_STILL_CLUMP:
                families_.spawn_delayed_clump(entry_record<StillClumpDraw>(entry), view_);
                break;
            case SPELL_DRAW_DELAYED_CLUMP:
                families_.advance_delayed_clump(entry_record<DelayedClumpDraw>(entry), view_);
                break;
            case SPELL_DRAW_LIGHTNING_RAY: draw_ray(entry_record<LightningRayDraw>(entry)); break;
            default: data::invariant_failure("spell draw entry kind outside 0..14");
        }
    }

private:
    // Draws a homing piece in one of three ways: as a sprite for the sprite group, as an animated
    // clump if a clip is present, or else as a plain group of models. The distance fade is shared
    // by all three and can end the draw before any asset is touched.
    void draw_homing(const HomingPieceDraw& record) {
        const data::NativeVec3 p = placed_position(view_.space, record.position);
        std::uint8_t fade_flags = data::EFFECT_DISTANCE_FADE | data::EFFECT_VISIBLE;
        const data::DistanceFade fade = data::effect_distance_fade(fade_flags, {.p = view_.eye, .q = p, .visible = 1});
        if (!fade.visible) return;
        const NativeFloat alpha = data::native_mul(fade.alpha, record.alpha);

        // The sprite branch returns before homing_scene is dereferenced, so it needs just the
        // sprite. It draws at scale 1 and doesn't use the record's scale or rotation.
        if (record.group == HOMING_SPRITE_GROUP) {
            if (!assets_.homing_sprite) data::invariant_failure("homing sprite drawn before it was loaded");
            sink_.push_spell_sprite(*assets_.homing_sprite, {.position = p,
                                                             .frame = record.sprite_frame,
                                                             .alpha = alpha,
                                                             .scale = {data::NATIVE_ONE, data::NATIVE_ONE},
                                                             .roll = data::NATIVE_ZERO});
            return;
        }
        // The two branches below need homing_scene to be set; there is no check here as there is
        // for the sprite.
        const data::SceneResource& scene = *assets_.homing_scene;
        const draw::Matrix4 world = spell_host_matrix(turned_scaled_world(record.rotation, record.scale, p));
        if (record.clip_present)
            draw_homing_clip(scene, record.cursor, world, alpha);
        else
            draw_homing_group(scene, record.group, world, alpha);
    }

    void draw_homing_clip(const data::SceneResource& scene, const world::ClipCursor& cursor,
                          const draw::Matrix4& world, NativeFloat alpha) {
        if (!native_positive(alpha)) return;
        const AnimatedClumpFaults faults =
            draw_animated_clump(sink_, scene, cursor, world, alpha,
                                {.opacity = AnimatedClumpOpacity::PlainProduct, .object_pairs = &assets_.object_models});
        // A skinned object without a skin group is reported back rather than raised, so the draw
        // goes on and the object is logged.
        if (faults.ungrouped_skin) note_ungrouped_skin(*faults.ungrouped_skin);
    }

    void draw_homing_group(const data::SceneResource& scene, std::int16_t group_id, const draw::Matrix4& world,
                           NativeFloat alpha) {
        // An unknown group id draws nothing and is not logged, unlike a spray piece without
        // assets.
        const auto group = assets_.homing_groups.find(group_id);
        if (group == assets_.homing_groups.end() || !native_positive(alpha)) return;
        draw_family_clump(sink_, scene, group->second, world, data::host_single(alpha), {}, MissingSpellModel::Skip, "");
    }

    // Evaluates the clip's pose and texture scroll at the record's cursor, then pushes each object
    // and its shadow. A record that is out of view still sets the shadow parameters, so they are
    // the same after either path.
    void draw_viewed_clump(const ViewedClumpDraw& record) {
        if (!record.in_view) {
            sink_.set_shadow_params(VIEWED_SHADOW_FLOAT, VIEWED_SHADOW_ALPHA);
            return;
        }
        const data::NativeVec3 p = placed_position(view_.space, record.position);
        const draw::Matrix4 world =
            spell_host_matrix(spell_native_world(record.scale, record.rotation, p, VIEWED_TURN_AXES));
        const NativeFloat fade = spell_piece_fade(view_.eye, p);
        const data::SceneResource& scene = *assets_.viewed_scene;
        // Checked before the pose and scroll evaluation, since the clip number indexes scene.clips
        // directly below.
        if (record.cursor.clip >= scene.clips.size()) data::invariant_failure("viewed clump clip outside its scene's clips");
        const std::vector<world::PosedObject> pose = world::evaluate_clip_pose(record.cursor, scene, world);
        const world::UvOffsetMap uv =
            world::evaluate_uv_animations(scene.clips[record.cursor.clip].uv_scrolls, scene, record.cursor);
        // Set before the loop so that the parameters are in place when the shadows are pushed.
        sink_.set_shadow_params(VIEWED_SHADOW_FLOAT, VIEWED_SHADOW_ALPHA);
        for (const world::PosedObject& posed : pose) {
            const data::SceneObjectModel model = data::scene_object_model(scene, posed.object_id);
            // An object without a linked model isn't drawn, but the loop goes on to its shadow.
            if (model.link != nullptr) {
                // Each object has its own opacity from the pose, multiplied by the clump's fade. A
                // scalar of 0.5 with a fade of 0.01 gives 0.005, below 1/128, so the object is
                // left out while its shadow may still be pushed.
                const NativeFloat o = data::native_mul(data::native_word(posed.scalar), fade);
                if (data::native_less(CLUMP_CUTOFF, o))
                    sink_.push_posed_clump(scene, {.model = model.id,
                                                   .world = posed.world,
                                                   .alpha = data::host_single(o),
                                                   .lit = false,
                                                   .skin = {},
                                                   .uv = &uv,
                                                   .keyed = {}});
            }
            // The shadow is cast whether or not the object itself was faded out.
            const auto shadow = scene.metadata.shadows.find(posed.object_id);
            // A shadow needs three things: an entry for the object, a model group for that entry,
            // and a volume in the group. If one is absent, the object simply casts none.
            if (shadow == scene.metadata.shadows.end()) continue;
            const auto group = scene.shadow_models.find(shadow->second);
            if (group != scene.shadow_models.end() && group->second.volume)
                sink_.push_shadow(scene, posed.object_id, posed.world);
        }
    }

    // Fades the piece, then looks for a sprite and after that for a model list under its number. A
    // number found in both tables is drawn as a sprite.
    void draw_spray_piece(const GroundSprayPieceDraw& record) {
        const data::NativeVec3 p = placed_position(view_.space, record.position);
        const NativeFloat e = data::native_mul(spell_piece_fade(view_.eye, p), record.alpha);
        // The test looks at the exponent field, so any product whose exponent bits are zero is
        // treated as nothing to draw.
        if (data::native_exponent(e) == 0) return;
        // Pieces 15 to 18 have a higher cutoff and, as models, also get the view's extra data. At
        // an alpha of 1/256 piece 14 is still drawn, while piece 15 is not.
        const bool enveloped = record.piece >= 15 && record.piece <= 18;
        if (enveloped && !data::native_less(CLUMP_CUTOFF, e)) return;
        if (const auto sprite = assets_.spray_sprites.find(record.piece); sprite != assets_.spray_sprites.end()) {
            sink_.push_spell_sprite(*sprite->second, {.position = p,
                                                      .frame = record.sprite_frame,
                                                      .alpha = e,
                                                      .scale = {record.scale, record.scale},
                                                      .roll = record.roll});
            return;
        }
        const auto models = assets_.spray_models.find(record.piece);
        // Reached just when the piece has no sprite either. It is logged and skipped, so the
        // remaining entries still draw.
        if (models == assets_.spray_models.end()) {
            note_bare_spray_piece(record.piece);
            return;
        }
        const draw::Matrix4 world = spell_host_matrix(turned_scaled_world(record.rotation, record.scale, p));
        draw_ground_model_set(sink_, *assets_.spray_scene, models->second, world, data::host_single(e),
                              enveloped ? view_.extra : nullptr);
    }

    // The record brings a finished world matrix, so its turn and scale are used as they are. Only
    // x and y in the last row are unwrapped, on a copy, which leaves the entry unchanged. Rays are
    // drawn at full alpha with no distance fade.
    void draw_ray(const LightningRayDraw& record) {
        data::NativeMat4 w = record.world;
        const NativeVec4 unwrapped = data::unwrap_near_origin(view_.space, w[3]);
        w[3][0] = unwrapped[0];
        w[3][1] = unwrapped[1];
        draw_ground_model_set(sink_, *assets_.spray_scene, assets_.ray_models, spell_host_matrix(w), 1.0f, nullptr);
    }

    // The loaders leave no such object or piece on the disc's assets; one that slips through is skipped so
    // that the rest of the frame is still drawn.
    void note_ungrouped_skin(std::uint32_t object) {
        // std::exchange sets the flag and returns its old value, so the first call logs and later
        // ones return. The flag is in the draw state because this pass object is rebuilt for each
        // walk.
        if (std::exchange(state_.logged.ungrouped_skin, true)) return;
        spell_draw_log().warn("skinned homing object {} belongs to no skin group; it is not drawn", object);
    }

    void note_bare_spray_piece(std::uint16_t piece) {
        // One flag serves all piece numbers: after piece 20 has been logged, a bare piece 21 goes
        // unmentioned.
        if (std::exchange(state_.logged.bare_spray_piece, true)) return;
        spell_draw_log().warn("ground-spray piece {} has neither a sprite nor a model list; it is not drawn", piece);
    }

    // Not const because the logged flags are written through it; the assets are reached through
    // the const reference below.
    SpellDrawState& state_;
    const SpellDrawAssets& assets_;
    SpellDrawSink& sink_;
    SpellFamilyDrawers& families_;
    const SpellPassView& view_;
    SpellFamilyFrame family_frame_;
};

// Same check as family_assets, used for the optional assets kept in the field effect state.
template <typename Assets>
const Assets& drawn_family_assets(const std::optional<Assets>& assets) {
    if (!assets) data::invariant_failure("spell family drawn before its assets were loaded");
    return *assets;
}

// Casts are drawn over the field's cast effects, the phase actors, ground clumps and delayed clumps over the
// assets of the field effect state.
class FieldSpellFamilyDrawers final : public SpellFamilyDrawers {
public:
    // Keeps references to both states, which must stay alive as long as this object does.
    FieldSpellFamilyDrawers(const CastEffectState& casts, const FieldEffectState& effects)
        : casts_(casts), effects_(effects) {}
    void start_cast_effect(const CastDraw& record, const SpellPassView& view) override {
        // Each method builds its own sink over the view's layers. These draws therefore go to
        // view.layers even if draw_spell_entries was given some other sink.
        LayersSpellDrawSink sink{view.layers, view.camera, view.screen, view.lights};
        draw_cast_effect(casts_, record.variant, record.index, sink, view.eye);
    }
    void pose_phase_actor(std::uint8_t set, const PhaseDraw& record, const SpellPassView& view) override {
        LayersSpellDrawSink sink{view.layers, view.camera, view.screen, view.lights};
        // Any set other than 0 selects the drain phase. The eye and space are not passed on, so
        // the record is drawn without them.
        const PhaseResource& resource = drawn_family_assets(set == 0 ? effects_.block_phase : effects_.drain_phase);
        note_faults(draw_phase_actor(resource, record, sink), "phase");
    }
    void update_ground_clump(const GroundClumpDraw& record, const SpellPassView& view) override {
        LayersSpellDrawSink sink{view.layers, view.camera, view.screen, view.lights};
        draw_ground_clump(drawn_family_assets(effects_.ground_clumps), record, sink, view.eye, view.space);
    }
    void spawn_delayed_clump(const StillClumpDraw& record, const SpellPassView& view) override {
        LayersSpellDrawSink sink{view.layers, view.camera, view.screen, view.lights};
        // Still clumps and delayed clumps share one set of assets, so loading it serves both kinds
        // of entry.
        draw_still_clump(drawn_family_assets(effects_.delayed), record, sink, view.eye, view.space);
    }
    void advance_delayed_clump(const DelayedClumpDraw& record, const SpellPassView& view) override {
        LayersSpellDrawSink sink{view.layers, view.camera, view.screen, view.lights};
        note_faults(draw_delayed_clump(drawn_family_assets(effects_.delayed), record, sink, view.eye, view.space),
                    "delayed clump");
    }

private:
    // The loaders leave no such object on the disc's assets; one that slips through is skipped and logged once.
    void note_faults(const AnimatedClumpFaults& faults, std::string_view family) {
        // The flag is touched just when there is a fault, because the first test ends the
        // condition early. Phase actors and delayed clumps share it, so a fault in one family
        // silences later ones in both for as long as this object lives.
        if (!faults.ungrouped_skin || std::exchange(ungrouped_noted_, true)) return;
        spell_draw_log().warn("skinned {} object {} belongs to no skin group; it is not drawn", family,
                              *faults.ungrouped_skin);
    }

    const CastEffectState& casts_;
    const FieldEffectState& effects_;
    bool ungrouped_noted_ = false;
};

}  // namespace

// Returns 1 up to 3000 units and 0 from 5000 on; at 3500 units it gives (5000 - 3500) / 2000 =
// 0.75. It uses the native arithmetic throughout and adds x² and y² before z²; another order could
// round differently.
NativeFloat spell_piece_fade(const data::NativeVec3& eye, const data::NativeVec3& point) {
    const NativeFloat dx = data::native_minus(eye[0], point[0]);
    const NativeFloat dy = data::native_minus(eye[1], point[1]);
    const NativeFloat dz = data::native_minus(eye[2], point[2]);
    const NativeFloat s = data::native_plus(data::native_plus(data::native_mul(dx, dx), data::native_mul(dy, dy)),
                                            data::native_mul(dz, dz));
    const NativeFloat a = data::native_div(data::native_minus(PASS_FADE_FAR, data::native_sqrt(s)), PASS_FADE_BAND);
    // The cuts keep the result in 0..1, so callers can multiply it into an alpha without raising
    // it or changing its sign.
    if (data::native_less(a, data::NATIVE_ZERO)) return data::NATIVE_ZERO;
    if (data::native_less(data::NATIVE_ONE, a)) return data::NATIVE_ONE;
    return a;
}

// The returned object refers to both states without owning them, so it must be dropped before they
// are. Keeping it between frames also keeps its note of what has been logged.
std::unique_ptr<SpellFamilyDrawers> spell_family_drawers(const CastEffectState& casts, const FieldEffectState& effects) {
    return std::make_unique<FieldSpellFamilyDrawers>(casts, effects);
}

// Entries are drawn in the order they are stored, and the list is not cleared, so a second call
// with the same state draws them again. The state is changed only in its logged flags.
void draw_spell_entries(SpellDrawState& state, SpellDrawSink& sink, SpellFamilyDrawers& families,
                        const SpellPassView& view) {
    SpellEntryPass pass{state, sink, families, view};
    for (const SpellDrawEntry& entry : state.entries) pass.draw(entry);
}

// The sink made here and those made by the field's drawers use the same layers, which keeps both
// kinds of draw together. It needs the entries already in state.spell_draws.
void step_spell_effects(FieldEffectState& state, SpellFamilyDrawers& families, const SpellPassView& view) {
    LayersSpellDrawSink sink{view.layers, view.camera, view.screen, view.lights};
    draw_spell_entries(state.spell_draws, sink, families, view);
}

}  // namespace ostwend::client

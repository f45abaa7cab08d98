/*
 * Builds one section of a fixed scene and pushes it to the draw layers each frame. The builder
 * turns the section's table of names into object indexes, matrices, a light rig, fog numbers and
 * collision shapes, and reports a missing name as an error, so that drawing can treat most gaps as
 * fatal. The finished section then carries all state between frames. Presenting it first advances
 * the clip and the scroll phase when asked to, then pushes the background, the placed models and
 * the clip's models from that state.
 */
#include "world/field/holy_ground.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "data/core/invariant.hpp"
#include "data/native/native_float.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/town_static_types.hpp"
#include "world/dungeon/jungle_background.hpp"
#include "world/effect/holy_ground.hpp"
#include "world/field/field_clumps.hpp"
#include "world/field/field_helpers.hpp"
#include "world/model/body.hpp"
#include "world/model/clump_draw.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/pose.hpp"
#include "world/model/scene_lights.hpp"
#include "world/town/town_lights.hpp"

namespace ostwend::world {

namespace {

constexpr std::string_view HOLY_GROUND_SCENE = "se1_2";
constexpr std::string_view HOLY_GROUND_CLIP = "ANM_se1_2la1a";
// Added once per stepping frame, so the phase needs about 100 steps to run from 0 to 1.
constexpr data::NativeFloat HOLY_GROUND_PHASE_STEP{0x3C23D70Au};  // 0.01
constexpr std::int16_t HOLY_GROUND_BACKGROUND_DEPTH = -100;
constexpr std::int16_t HOLY_GROUND_RAISED_DEPTH = -10;
// This is a position in section 0's placement list, counted from 0. Reordering or inserting
// entries there moves the fog exemption to another model.
constexpr std::size_t HOLY_GROUND_UNFOGGED_PLACEMENT = 2;  // section 0's "MDL_se1_2mou1"

struct HolyGroundModel {
    std::string_view model;
    // Higher classes are pushed first, and classes 2 and up go to the raised depth instead of
    // depth 0.
    std::uint8_t draw_class;
    std::string_view anchor;  // empty: at the origin
};

struct HolyGroundTable {
    std::vector<HolyGroundModel> placements;
    std::vector<std::string_view> background;
    std::string_view light_clip;
    std::vector<data::StaticLight> lights;  // (name, kind)
    std::vector<std::string_view> scrolling;
    // Span and base are used only as quotients. In section 0 the scale is -229.5 / 7550 and the
    // offset 255 + 57375 / 7550, so scale * d + offset gives 255 at d = 250 and 25.5 at d = 7800.
    // In section 1 the same two values fall at 10000 and 15000.
    float fog_span;
    float fog_base;
};

// The index is not checked here, so callers must pass a section below HOLY_GROUND_SECTIONS; both
// builders test it first. The tables are made on the first call and live until the program ends,
// which lets callers keep the reference.
const HolyGroundTable& holy_ground_table(std::uint8_t section) {
    static const HolyGroundTable tables[HOLY_GROUND_SECTIONS] = {
        {.placements = {{"MDL_se1_2fl1_1", 1, ""},
                        {"MDL_se1_2ob1_1", 2, ""},
                        {"MDL_se1_2mou1", 3, ""},
                        {"MDL_se1_2ob2_1", 3, ""}},
         .background = {"CMP_se1_2bg1_1", "CMP_se1_2wa1_1", "CMP_se1_2cl1_1", "CMP_se1_2cl2_1"},
         .light_clip = "ANM_se1_2bac1a",
         .lights = {{"LGT_se1_2lig1", 0}},
         .scrolling = {"MAT_se1_2cl1", "MAT_se1_2wa1"},
         .fog_span = 7550.0f,
         .fog_base = -57375.0f},
        {.placements = {{"MDL_se1_2fl1_2", 1, ""},
                        {"MDL_se1_2ob1_2", 2, ""},
                        {"MDL_se1_2ob1_3", 2, ""},
                        {"MDL_se1_2do2_1", 2, ""},
                        {"MDL_se1_2do2_2", 2, ""},
                        {"MDL_se1_2ob1_4", 2, "DMY_marker04_2"},
                        {"MDL_se1_2ob1_5", 2, "DMY_marker04_2"}},
         .background = {"CMP_se1_2bg1_2"},
         .light_clip = "ANM_se1_2bac2a",
         .lights = {{"LGT_se1_2lig2", 0}, {"LGT_omni01", 1}, {"LGT_omni02", 1}, {"LGT_omni03", 1}, {"LGT_omni13", 1}},
         .scrolling = {},
         .fog_span = 5000.0f,
         .fog_base = -2295000.0f},
    };
    return tables[section];
}

// Half a turn about x with a slight tilt, raised by 5400.
constexpr Matrix4 HOLY_GROUND_CLIP_ROOT{0.9999975f,   0.001592546f,     -0.001592548f, 0.0f,
                                       0.001592548f, -0.99999875f,     0.0f,          0.0f,
                                       -0.001592546f, -0.000002536209f, -0.99999875f,  0.0f,
                                       0.0f,          5400.0f,          0.0f,          1.0f};

// Frame and sample frame get the same value, so the pose is taken exactly at the stepped frame.
ClipCursor holy_ground_pose_cursor(const RoomCursor& c) {
    return {.clip = c.clip, .frame = c.frame, .sample_frame = c.frame, .step = c.step};
}

// Maps each scrolling material to its offset for the current phase. A name the scene lacks is
// skipped, but a material without a scroll base is fatal, because the builder has already refused
// such a scene. Section 1 lists no materials and gets an empty map.
TextureOverrides holy_ground_offsets(const HolyGroundSection& section) {
    TextureOverrides out;
    const data::SceneResource& scene = *section.resource;
    for (const std::string_view name : holy_ground_table(section.section).scrolling) {
        const auto material = scene_object_index(scene, name);
        if (!material) continue;
        const auto base = scene.uv_bases.find(*material);
        if (base == scene.uv_bases.end()) data::invariant_failure("no entry found for key");
        out[*material] = vertical_scroll_offset(section.phase, base->second.v);
    }
    return out;
}

// The draw holds the addresses of the scene and the offsets rather than copies, so the caller has
// to keep both alive across the call.
void holy_ground_push(desktop::Layers& layers, std::int16_t depth, const Matrix4& view, const data::SceneResource& scene,
                      std::uint32_t model, const Matrix4& world, const TextureOverrides& offsets,
                      std::optional<LightSet> lights, const ClumpShading& fog) {
    ClumpDraw draw{.world = world, .scene = &scene, .texture_overrides = &offsets, .lights = lights, .clump_id = model};
    push_clump_draw(layers, depth, view, std::move(draw), nullptr, fog, {}, false, 0, CLUMP_FAR, 1);
}

}  // namespace

std::expected<HolyGroundSection, data::AssetError> build_holy_ground_section(const data::Archive& archive,
                                                                             std::uint8_t section) {
    // Tested before the load, so a bad section number costs no archive read. The second builder
    // repeats the test because it can be called directly.
    if (section >= HOLY_GROUND_SECTIONS)
        return std::unexpected(data::AssetError::format("unknown Doze Rivero section"));
    auto loaded = data::load_scene_resource(archive, HOLY_GROUND_SCENE);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return build_holy_ground_section_from(std::make_shared<const data::SceneResource>(std::move(*loaded)), section);
}

std::expected<HolyGroundSection, data::AssetError> build_holy_ground_section_from(SharedScene resource,
                                                                                  std::uint8_t section) {
    if (section >= HOLY_GROUND_SECTIONS)
        return std::unexpected(data::AssetError::format("unknown Doze Rivero section"));
    const data::SceneResource& scene = *resource;
    const HolyGroundTable& table = holy_ground_table(section);
    // Read before any other work on the scene, so its error wins over a missing model or clip.
    auto geometry = data::holy_ground_hits_and_markers(scene.index);
    if (!geometry) return std::unexpected(std::move(geometry.error()));

    HolyGroundSection out;
    for (const HolyGroundModel& entry : table.placements) {
        Matrix4 matrix = IDENTITY_MATRIX;
        if (!entry.anchor.empty()) {
            const auto anchor = scene_object_index(scene, entry.anchor);
            // The end iterator stands for both failures, an anchor name the scene lacks and an
            // anchor that is no dummy, so one test below covers them.
            const auto dummy = anchor ? scene.metadata.dummies.find(*anchor) : scene.metadata.dummies.end();
            if (dummy == scene.metadata.dummies.end())
                return std::unexpected(data::AssetError::not_found(std::string{entry.anchor}));
            // Elements 12 to 14 are the translation row. The rest stays identity, so an anchor
            // moves a model without turning it.
            for (std::size_t i = 0; i < 3; ++i) matrix[12 + i] = data::host_single(dummy->second.position[i]);
        }
        const auto model = scene_object_index(scene, entry.model);
        if (!model) return std::unexpected(data::AssetError::not_found(std::string{entry.model}));
        out.placements.push_back({.object = *model, .draw_class = entry.draw_class, .matrix = matrix});
    }
    // Unlike a missing placement, an unknown background name is no error and just adds no clump.
    out.background = objects_under_names(table.background, scene);

    // A scrolling material without its scroll bases would stop every frame's drawing; refuse it here.
    for (const std::string_view name : table.scrolling)
        if (const auto material = scene_object_index(scene, name); material && !scene.uv_bases.contains(*material))
            return std::unexpected(data::AssetError::not_found(std::string{name}));

    const auto light_clip = scene.clip_by_name.find(std::string{table.light_clip});
    if (light_clip == scene.clip_by_name.end())
        return std::unexpected(data::AssetError::not_found("Doze Rivero lighting"));
    auto rig = build_light_rig(scene, light_clip->second, table.lights);
    if (!rig) return std::unexpected(std::move(rig.error()));
    out.light_rig = std::move(*rig);

    // Section 0 leaves has_clip at 0, which makes the presenter skip both the stepping and the
    // drawing of the clip.
    if (section == 1) {
        const auto clip = find_animation_index(scene, HOLY_GROUND_CLIP);
        if (!clip) return std::unexpected(data::AssetError::not_found(std::string{HOLY_GROUND_CLIP}));
        out.has_clip = 1;
        out.clip = {.clip = clip->clip, .frame = 0, .reached = 0, .step = 256};
    }

    out.geometry = std::move(*geometry);
    // Instances are derived from the geometry already stored in the section, so the move above
    // must come first. Their shapes are numbered from 0 in instance order.
    const std::vector<ShapeInstance> instances = holy_ground_instances(out.geometry, section);
    out.collision = build_collision_world(shapes_from_shape_instances(instances, 0), CollisionSettings{});
    // Plain single precision, the division first.
    out.fog_scale = -229.5f / table.fog_span;
    // The 229.5 above is 255 - 25.5, the distance between the section's fog_high and fog_low
    // defaults, so the fog line drops from one limit to the other over exactly one span.
    out.fog_offset = 255.0f - table.fog_base / table.fog_span;
    // Moving the pointer hands over ownership without moving the scene itself, so the `scene`
    // reference used above stays valid.
    out.resource = std::move(resource);
    out.phase = data::NATIVE_ZERO;
    out.section = section;
    return out;
}

ClumpShading holy_ground_fog(const HolyGroundSection& section) {
    return depth_fog_shading(section.fog_scale, section.fog_offset, section.fog_low, section.fog_high,
                             section.fog_colour);
}

void present_holy_ground(HolyGroundSection& section, desktop::Layers& layers, const Matrix4& view, bool stepping) {
    const data::SceneResource& scene = *section.resource;
    // Without stepping the same frame is drawn again unchanged. With it, clip and phase advance
    // before anything is pushed, so the frame shows the new state.
    if (stepping) {
        if (section.has_clip == 1) {
            if (section.clip.clip >= scene.clips.size()) data::invariant_failure("Doze Rivero clip outside its scene");
            advance_field_clip(section.clip.frame, section.clip.reached, section.clip.step, scene.clips[section.clip.clip]);
        }
        section.phase = data::native_plus(section.phase, HOLY_GROUND_PHASE_STEP);
        // The phase goes back to 0 and drops any excess instead of subtracting 1. A phase of
        // exactly 1 is kept for one frame.
        if (data::native_less(data::NATIVE_ONE, section.phase)) section.phase = data::NATIVE_ZERO;
    }
    const TextureOverrides offsets = holy_ground_offsets(section);
    for (const std::uint32_t model : section.background)
        holy_ground_push(layers, HOLY_GROUND_BACKGROUND_DEPTH, view, scene, model, IDENTITY_MATRIX, offsets, std::nullopt,
                         ClumpShading{});

    const ClumpShading fog = holy_ground_fog(section);
    // Classes form the outer loop, so a whole class is pushed before the next, in table order
    // within it. Section 0 therefore pushes its entries in the order 2, 3, 1, 0.
    for (const std::uint8_t draw_class : {3, 2, 1, 0}) {
        for (std::size_t i = 0; i < section.placements.size(); ++i) {
            const HolyGroundPlacement& p = section.placements[i];
            if (p.draw_class != draw_class) continue;
            std::optional<LightSet> lights;
            // Lights are gathered at the placement's own matrix, and just for models whose link
            // has flag bit 0 set; the others draw without a light set.
            const auto link = scene.model_links.find(p.object);
            if (link != scene.model_links.end() && (link->second.flags & 1u) != 0)
                lights = gather_scene_lights(section.light_rig, p.matrix, 0);
            // The index matches the table position because the builder adds one placement per
            // entry or fails as a whole.
            const bool unfogged = section.section == 0 && i == HOLY_GROUND_UNFOGGED_PLACEMENT;
            const std::int16_t depth = draw_class >= 2 ? HOLY_GROUND_RAISED_DEPTH : 0;
            holy_ground_push(layers, depth, view, scene, p.object, p.matrix, offsets, lights,
                             unfogged ? ClumpShading{} : fog);
        }
    }

    if (section.has_clip == 1) {
        const ClipCursor at = holy_ground_pose_cursor(section.clip);
        // The clip's models scroll by the clip's own UV animation and not by the section's phase.
        const UvOffsetMap clip_offsets = evaluate_clip_uv_animations(at, scene);
        for (const PosedObject& posed : evaluate_clip_pose(at, scene, HOLY_GROUND_CLIP_ROOT)) {
            const data::SceneObjectModel model = data::scene_object_model(scene, posed.object_id);
            // Posed objects without a drawable model, such as plain nodes, are passed over.
            if (model.link == nullptr) continue;
            holy_ground_push(layers, HOLY_GROUND_RAISED_DEPTH, view, scene, model.id, posed.world, clip_offsets,
                             std::nullopt, ClumpShading{});
        }
    }
}

}  // namespace ostwend::world

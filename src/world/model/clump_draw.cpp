/*
 * Culls a clump, sorts its material parts into opaque and translucent, and queues up to one model
 * draw for each group on a layer. push_clump_draw drives the path: a bounds test against the
 * layers' circle, then the choice of parts, then a shared ModelDrawContext that build_model_draw
 * copies into a draw. Box corners gather in a ClumpBounds that several clumps may feed before it
 * is queried, and an invalid one never counts as a reason to cull. The part and matrix lists are
 * scratch storage in the layers, refilled for each clump. The screen-edge test is a separate
 * query, since push_clump_draw applies only the circle.
 */
#include "world/model/clump_draw.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "data/native/host_single.hpp"
#include "data/native/saturating_cast.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/shadow_groups.hpp"
#include "world/model/host_matrix.hpp"

namespace ostwend::world {
namespace {

constexpr float CLUMP_MIN_OPACITY = 0.0078125f;  // 1/128
// From here up a part counts as solid, and its alpha is then raised to exactly 1.
constexpr float CLUMP_OPAQUE_FROM = 0.9921875f;  // 127/128
// Screen limits are compared after scaling by w, so no division by w is needed.
constexpr float CLUMP_SCREEN_WIDTH = 512.0f;
constexpr float CLUMP_SCREEN_HEIGHT = 448.0f;

// The GS ALPHA register values of the four blend modes.
constexpr std::array<std::uint8_t, 4> CLUMP_ALPHA_REGISTERS{0x44, 0x48, 0x42, 0x09};

// The body override modes: (A, B, C, D, FIX).
constexpr std::array<draw::Blend, 9> CLUMP_OVERRIDE_BLENDS{{{0, 1, 0, 1, 0},
                                                            {0, 2, 0, 1, 0},
                                                            {2, 0, 0, 1, 0},
                                                            {1, 2, 0, 0, 0},
                                                            {1, 2, 0, 0, 0},
                                                            {0, 1, 2, 1, 0x80},
                                                            {0, 2, 2, 1, 0x80},
                                                            {2, 0, 2, 1, 0x80},
                                                            {0, 1, 2, 1, 0x80}}};

// Folds the two-bit field values 2 and 3 into the one selector 2.
std::uint8_t clump_selector(std::uint8_t field) { return field >= 2 ? 2 : field; }

// Adds one point to the world box and to the screen flags. Each side flag means that all points so
// far lie beyond that side, so a single point within it clears the flag for good.
void clump_take_point(ClumpBounds& bounds, const std::array<float, 3>& point, bool identity_projection) {
    if (bounds.track_world != 0) {
        // An invalid point does not stop the box from growing; comparisons with NaN are false, so
        // a NaN coordinate leaves min and max alone.
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || point[2] > std::numeric_limits<float>::max())
            bounds.invalid = true;
        for (std::size_t i = 0; i < 3; ++i) {
            if (point[i] < bounds.min[i]) bounds.min[i] = point[i];
            if (point[i] > bounds.max[i]) bounds.max[i] = point[i];
        }
    }
    // Through the identity a finite point comes back as itself with w = 1, and any non-finite coordinate
    // makes some lane non-finite (infinity times zero is NaN): the product can be skipped.
    const std::array<float, 4> s = identity_projection ? std::array<float, 4>{point[0], point[1], point[2], 1.0f}
                                                       : host_point_mul(point, bounds.projection);
    // A non-finite result makes the whole bounds invalid, and the flags are left untouched because
    // comparisons with such values would prove nothing.
    if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || !std::isfinite(s[2]) || !std::isfinite(s[3])) {
        bounds.invalid = true;
        return;
    }
    const float w = s[3];
    // The tests multiply the limits by w instead of dividing the point: with margin 0 and w = 2, a
    // point is beyond the right edge only above x = 1024.
    if (!(s[0] < -bounds.margin * w)) bounds.left = false;
    if (!(s[0] > (bounds.margin + CLUMP_SCREEN_WIDTH) * w)) bounds.right = false;
    if (!(s[1] < 0.0f)) bounds.top = false;
    if (!(s[1] > CLUMP_SCREEN_HEIGHT * w)) bounds.bottom = false;
    if (!(w <= 0.0f)) bounds.behind = false;
    // Records that at least one point was tested; without it the side flags carry no evidence.
    bounds.projected = true;
}

}  // namespace

// A mode past the end of the table gives no blending rather than an out-of-range read.
draw::Blend clump_override_blend(std::uint8_t mode) {
    return mode < CLUMP_OVERRIDE_BLENDS.size() ? CLUMP_OVERRIDE_BLENDS[mode] : draw::Blend::NONE;
}

// An override mode outside the override table falls through to the register table, where it wraps:
// mode 9 uses entry 9 % 4 = 1.
draw::Blend clump_blend(std::uint8_t mode, bool blend_override) {
    if (blend_override && mode < CLUMP_OVERRIDE_BLENDS.size()) return clump_override_blend(mode);
    const std::uint8_t alpha = CLUMP_ALPHA_REGISTERS[mode % 4];
    // Unpacks A, B, C and D from the low bits up: 0x48 gives 0, 2, 0, 1, the same as override
    // entry 1.
    return {clump_selector(alpha & 3u), clump_selector((alpha >> 2) & 3u), clump_selector((alpha >> 4) & 3u),
            clump_selector((alpha >> 6) & 3u), 0};
}

// Takes the eight corners of each box into bounds without resetting it, so successive calls build
// the union of several clumps. With an offset each corner is also taken a second time, shifted, so
// the bounds cover both positions.
void accumulate_clump_bounds(ClumpBounds& bounds, const data::ModelLink& clump, const Matrix4& root,
                             std::span<const Matrix4> objects, const std::optional<std::array<float, 3>>& offset) {
    // A clump without boxes has an unknown extent, so the bounds become invalid and the clump
    // cannot be culled by them.
    if (clump.bounds.empty()) {
        bounds.invalid = true;
        return;
    }
    const bool identity_projection = bounds.projection == IDENTITY_MATRIX;
    for (const data::MeshBounds& box : clump.bounds) {
        // A box follows its own object's matrix only when it is tagged as bound and its key is
        // within the list; otherwise it moves with the root.
        const Matrix4& m = box.tag == data::MESH_BOUNDS_BOUND && box.key < objects.size() ? objects[box.key] : root;
        // Bits 0, 1 and 2 of the corner number choose max over min for x, y and z: corner 5 is max
        // x, min y, max z.
        for (std::uint32_t corner = 0; corner < 8; ++corner) {
            const float x = data::host_single((corner & 1u) != 0 ? box.max[0] : box.min[0]);
            const float y = data::host_single((corner & 2u) != 0 ? box.max[1] : box.min[1]);
            const float z = data::host_single(corner >= 4 ? box.max[2] : box.min[2]);
            const std::array<float, 4> p = host_point_mul({x, y, z}, m);
            const std::array<float, 3> point{p[0], p[1], p[2]};
            clump_take_point(bounds, point, identity_projection);
            if (offset)
                clump_take_point(bounds, {point[0] + (*offset)[0], point[1] + (*offset)[1], point[2] + (*offset)[2]},
                                 identity_projection);
        }
    }
}

// True only when all points lie beyond one and the same side. A clump with points past different
// sides may still cross the screen and is kept.
bool clump_bounds_off_screen(const ClumpBounds& bounds) {
    return !bounds.invalid && bounds.projected &&
           (bounds.left || bounds.right || bounds.top || bounds.bottom || bounds.behind);
}

// Clamps the point to the box in x and y and measures to that nearest spot, so a point inside
// gives 0. With x = 5, a box from 10 to 20 and y inside, the result is 25.
float clump_bounds_distance_squared(const ClumpBounds& bounds, float x, float y) {
    const float cx = x < bounds.min[0] ? bounds.min[0] : (x > bounds.max[0] ? bounds.max[0] : x);
    const float cy = y < bounds.min[1] ? bounds.min[1] : (y > bounds.max[1] ? bounds.max[1] : y);
    const float dx = x - cx;
    const float dy = y - cy;
    return dx * dx + dy * dy;
}

// Follows object to shadow id to shadow model to volume; a gap at any step simply means no shadow.
void push_object_shadow(desktop::Layers& layers, const data::SceneResource& scene, std::uint32_t object,
                        const Matrix4& world) {
    const auto shadow = scene.metadata.shadows.find(object);
    if (shadow == scene.metadata.shadows.end()) return;
    const auto entry = scene.shadow_models.find(shadow->second);
    if (entry == scene.shadow_models.end() || !entry->second.volume) return;
    desktop::cache_shadow_group(layers, *entry->second.volume, data::host_single(entry->second.scale), world);
}

// Copies the lists out of the context, so the draw does not depend on the scratch vectors that the
// next clump overwrites.
draw::Cmd build_model_draw(desktop::Layers& layers, const ModelDrawContext& c, std::span<const draw::DrawPart> parts) {
    draw::Box<draw::ModelDraw> model = desktop::take_model_draw(layers);
    draw::ModelDraw& d = *model;
    d.callback = c.callback;
    d.source = c.scene->member_name;
    d.object_view.assign(c.object_view.begin(), c.object_view.end());
    d.parts.assign(parts.begin(), parts.end());
    d.palette_bindings.assign(c.palette_bindings.begin(), c.palette_bindings.end());
    d.extra_palette_bindings.assign(c.extra_palette_bindings.begin(), c.extra_palette_bindings.end());
    d.extra_bound_clumps.assign(c.extra_bound_clumps.begin(), c.extra_bound_clumps.end());
    d.state.depth = draw::Depth{.write = c.depth_flag != 0, .test = 2};
    d.state.blend = clump_blend(c.blend_mode, c.blend_override);
    d.state.scale_class = draw::ScaleClass::Centre;
    // The method follows the blend mode number alone, so an override mode of 0 is treated like a
    // clump's own mode 0.
    d.state.alpha_test = draw::AlphaTest{.fail = 1, .method = static_cast<std::uint8_t>(c.blend_mode == 0 ? 5 : 0),
                                         .reference = 0};
    // Fog and colour are written only for their own shading tag; otherwise the draw keeps what it
    // held when taken from the layers.
    if (c.shading->tag == SHADING_FOG)
        d.fog = draw::ModelFog{.present = true,
                               .slope = c.shading->slope,
                               .offset = c.shading->offset,
                               .min = c.shading->min,
                               .max = c.shading->max,
                               .colour = c.shading->fog_colour};
    if (c.shading->tag == SHADING_COLOUR) d.colour = c.shading->colour;
    d.lights = *c.lights;
    d.model_view = c.model_view;
    d.attachment = *c.attachment;
    d.clump_id = c.clump_id;
    d.far = c.far;
    d.articulated = c.articulated;
    return draw::Cmd{std::move(model)};
}

void push_clump_draw(desktop::Layers& layers, std::int16_t layer, const Matrix4& view, ClumpDraw&& clump,
                     std::shared_ptr<const draw::VertexOverrides> attachment, const ClumpShading& shading,
                     std::span<const draw::WordPair> extra_palette_bindings, bool blend_override,
                     std::uint8_t override_mode, float far, std::uint8_t depth_flag) {
    // The clump's own lists go at the end of every path, as the caller handed them over.
    const ClumpDraw owned = std::move(clump);
    // Checked before any lookup, as the scene is dereferenced next.
    if (owned.opacity < CLUMP_MIN_OPACITY || owned.scene == nullptr) return;
    const auto& links = owned.scene->model_links;
    const auto found = links.find(owned.clump_id);
    if (found == links.end()) return;
    const data::ModelLink& record = found->second;

    const desktop::ClumpBoundsParams& circle = layers.clump_bounds;
    if (layer >= CLUMP_CULLED_FROM_LAYER && circle.enabled != 0) {
        // The extra bound clumps join the same box, so the draw is dropped only when the union is
        // outside the circle. An extra id that the scene lacks is ignored.
        ClumpBounds bounds{.track_world = circle.enabled, .circle = circle.values};
        accumulate_clump_bounds(bounds, record, owned.world, owned.objects, std::nullopt);
        for (const draw::WordPair& extra : owned.extra_bound_clumps)
            if (auto bound = links.find(extra[0]); bound != links.end())
                accumulate_clump_bounds(bounds, bound->second, owned.world, owned.objects, std::nullopt);
        const float radius = circle.values[3];
        // Any nonzero enabled value gathers the box, but only bit 0 lets the circle cull. A box
        // exactly at the radius is kept.
        if (!bounds.invalid && bounds.projected && (circle.enabled & 1u) != 0 &&
            clump_bounds_distance_squared(bounds, circle.values[0], circle.values[1]) > radius * radius)
            return;
    }

    // The override replaces the record's mode for the whole clump, and any nonzero mode sends all
    // of its parts to the translucent list.
    const std::uint8_t mode = blend_override ? override_mode : record.spare_low_bits;
    std::vector<draw::DrawPart>& opaque = layers.part_scratch[0];
    std::vector<draw::DrawPart>& translucent = layers.part_scratch[1];
    opaque.clear();
    translucent.clear();
    const bool overrides = owned.texture_overrides != nullptr && !owned.texture_overrides->empty();
    // Runs from the last material to the first, so both lists hold descending indices; part_index
    // still names the position in the record.
    for (std::size_t i = record.materials.size(); i-- > 0;) {
        const data::MeshMaterial& part = record.materials[i];
        float alpha = owned.opacity * data::host_single(part.opacity);
        if (alpha < CLUMP_MIN_OPACITY) continue;
        const bool is_translucent = (part.texture_flags & 0x08u) != 0 || alpha < CLUMP_OPAQUE_FROM || mode != 0;
        if (!is_translucent) alpha = 1.0f;
        std::uint16_t override_value = 0;
        if (part.binding == 1 && overrides)
            if (auto o = owned.texture_overrides->find(part.material); o != owned.texture_overrides->end())
                override_value = o->second;
        // The part's texture alpha is scaled by the final alpha, after the snap to 1: 128 x 0.5
        // gives 64.
        const float scaled = static_cast<float>(part.texture_alpha) * alpha;
        const draw::DrawPart out{.part_index = static_cast<std::uint32_t>(i),
                                 .alpha = alpha,
                                 .part_flag = static_cast<std::uint16_t>((part.texture_flags >> 4) & 1u),
                                 .override_low = static_cast<std::uint8_t>(override_value),
                                 .override_high = static_cast<std::uint8_t>(override_value >> 8),
                                 .alpha_byte = data::saturating_cast<std::uint8_t>(scaled)};
        (is_translucent ? translucent : opaque).push_back(out);
    }

    // The context only borrows the lights, attachment, shading and lists, so it must not outlive
    // this call.
    ModelDrawContext context{.scene = owned.scene,
                             .object_view = {},
                             .palette_bindings = owned.palette_bindings,
                             .extra_palette_bindings = extra_palette_bindings,
                             .extra_bound_clumps = owned.extra_bound_clumps,
                             .lights = &owned.lights,
                             .model_view = host_mat4_mul(owned.world, view),
                             .clump_id = owned.clump_id,
                             .far = far,
                             .attachment = &attachment,
                             .articulated = !owned.objects.empty() || owned.lights.has_value(),
                             .shading = &shading,
                             .callback = std::nullopt,
                             .blend_mode = mode,
                             .blend_override = blend_override,
                             .depth_flag = depth_flag};
    std::vector<Matrix4>& object_view = layers.matrix_scratch;
    object_view.clear();
    multiply_object_matrices(owned.objects, view, object_view);
    // Set after the multiplication because filling the vector may move its storage, which would
    // leave an earlier span dangling.
    context.object_view = object_view;
    if (layers.model_callback) {
        // The size before the push is the index of the stored callback; the opaque and translucent
        // draws share it.
        context.callback = layers.model_callbacks.size();
        layers.model_callbacks.push_back(*layers.model_callback);
    }
    if (!opaque.empty()) desktop::push_layer_group(layers, layer, build_model_draw(layers, context, opaque));
    if (!translucent.empty()) {
        // One depth, taken from the clump's centre, places all its translucent parts together in
        // the sorted layer.
        const data::NativeFloat key = desktop::projected_depth(native_matrix_of(context.model_view), record.centre);
        desktop::push_sorted_prim(layers, layer, key, build_model_draw(layers, context, translucent));
    }
}

}  // namespace ostwend::world

/*
 * Turns foe trail definitions into live trails, advances them step by step and emits them as
 * depth-sorted translucent primitives. build_trail_set resolves each definition's names against
 * the model tables; step_trail_set uses the resulting offset and bone key to place the trail in
 * the current pose, lay its ribbon and run its flash; draw_trail_set only reads what the step left
 * behind. The step finds restarts by comparing the action with the one the previous step stored in
 * the set, so steps must run in order on the same set. Flash quads are rebuilt by the step, so a
 * set drawn before its first step shows none.
 */
#include "client/effects/trails/trail_fx.hpp"

#include "data/core/invariant.hpp"
#include "data/effect/coordinate_space.hpp"
#include "data/tables/enemy_trails.hpp"
#include "desktop/layers.hpp"
#include "draw/draw_types.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeMat4;
using data::NativeVec4;

constexpr std::int32_t TRAIL_SCREEN_CENTRE = 0x8000;
// Both reaches count sixteenths of a pixel from the screen centre: 5632 / 16 = 352 pixels sideways
// and 4608 / 16 = 288 up or down.
constexpr std::int64_t TRAIL_REACH_X = 5632;
constexpr std::int64_t TRAIL_REACH_Y = 4608;
// Subtracting these before the division by 16 puts the centre 0x8000 at x = 0x1000 / 16 = 256 and
// y = 0xE00 / 16 = 224.
constexpr float TRAIL_SCREEN_X = 0x7000;
constexpr float TRAIL_SCREEN_Y = 0x7200;
constexpr NativeFloat TRAIL_POINT_ALPHA_SCALE{0x3F8CCCCDu};  // 1.1
constexpr NativeFloat TRAIL_TWO_POW_31{0x4F000000u};
constexpr std::int16_t TRAIL_SWING_LIFE = 20;
constexpr std::int16_t TRAIL_THRUST_LIFE = 80;
constexpr std::size_t TRAIL_TAIL_START = 3;

std::string trail_weapon(std::uint32_t id) { return fmt::format("Lathrim weapon {:08x}", id); }

// The bytes from the fourth on, none when the name is shorter than three bytes or its fourth byte continues a
// character.
std::optional<std::string_view> trail_name_tail(std::string_view name) {
    if (name.size() < TRAIL_TAIL_START) return std::nullopt;
    // A name of exactly three bytes skips this test, which would read past its end, and yields an
    // empty tail rather than none.
    if (name.size() > TRAIL_TAIL_START && (static_cast<unsigned char>(name[TRAIL_TAIL_START]) & 0xC0u) == 0x80u)
        return std::nullopt;
    return name.substr(TRAIL_TAIL_START);
}

// The key comes from two places: an "EXT_" name returns the value stored in the bone table, any
// other name returns its own index in the name list, provided the bone list holds that index.
std::optional<std::uint32_t> trail_bone_key(const FoeTrailDefinition& d, const world::FoeModelTables& model) {
    const std::string_view bone = d.bone_name;
    if (bone.size() > 3 && bone.starts_with("EXT_")) {
        const std::optional<std::string_view> tail = trail_name_tail(bone);
        // The bone table is ordered by name index: the first match is the lowest.
        for (const auto& [index, key] : model.bones) {
            if (index >= model.names.size() || model.names[index].empty()) continue;
            const std::string_view name = model.names[index];
            // Only the first three bytes may differ: "EXT_R" has the tail "_R" and matches
            // "ABC_R", but not the longer "ABCD_R". The wanted tail always exists here because its
            // first byte is an underscore, so a name without a tail cannot match.
            if (name.size() == bone.size() && trail_name_tail(name) == tail) return key;
        }
        return std::nullopt;
    }
    for (const std::uint32_t index : model.bone_list)
        if (index < model.names.size() && model.names[index] == bone) return index;
    return std::nullopt;
}

// Used at build time and again for each event flash, so a restarted flash carries nothing over
// from the one before.
data::EffectTrail trail_fresh_flash() {
    data::EffectTrail flash;
    flash.position = {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    flash.envelope = {data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ONE};
    return flash;
}

// The origin holds the two ground axes only; height is left at zero because the ring reference has
// none.
data::CoordinateSpace trail_space(const TrailRing& ring) {
    if ((ring.flags & TRAIL_RING_NONE) != 0) return {.kind = data::COORDINATE_PLAIN};
    return {.kind = data::COORDINATE_FIELD_RING,
            .origin = {ring.reference[0], ring.reference[1], data::NATIVE_ZERO, data::NATIVE_ONE}};
}

// Tests the same bit and takes the same point as trail_space, so that a flash and its ribbon are
// placed around the same reference.
data::TrailAnchor trail_anchor(const TrailRing& ring) {
    if ((ring.flags & TRAIL_RING_NONE) != 0) return {.mode = data::TRAIL_ANCHOR_KEEP};
    return {.mode = 0, .point = {ring.reference[0], ring.reference[1], data::NATIVE_ZERO, data::NATIVE_ONE}};
}

// The lowest set bit from 2 to 7 wins: flags 0x28 have bits 3 and 5 set and give 3, while flags
// 0x03 give 0 because bits 0 and 1 are not looked at.
std::uint32_t trail_segment_mode(std::uint32_t flags) {
    for (std::uint32_t bit = 2; bit <= 7; ++bit)
        if ((flags >> bit) & 1u) return bit;
    return 0;
}

NativeVec4 trail_tip(const TrailEffect& t, const NativeMat4& frame) {
    const data::TrailDefinition& d = t.state.definition;
    const std::size_t count = std::min<std::size_t>(d.point_count, d.points.size());
    return data::trail_tip_point(frame, d.points, count);
}

// s + z the native way, z read as an unsigned 32-bit value, the sum held to the i32 range.
std::int32_t trail_depth_add(std::int32_t s, std::int32_t z) {
    // A negative depth therefore counts as a huge one: -1 is read as 0xFFFFFFFF, about 2^32, and
    // pushes a sum that was zero or more to the top of the range. Floats round large sums, so the
    // order of the additions can change the result.
    const auto u = static_cast<std::uint32_t>(z);
    const NativeFloat zf = u < 0x80000000u ? data::native_i32_to_f32(static_cast<std::int32_t>(u))
                                           : data::native_plus(data::native_i32_to_f32(static_cast<std::int32_t>(
                                                                   u & 0x7FFFFFFFu)),
                                                               TRAIL_TWO_POW_31);
    return data::native_f32_to_i32(data::native_plus(data::native_i32_to_f32(s), zf));
}

bool trail_within(std::int32_t v, std::int64_t reach) {
    // The subtraction is done in 64 bits because a coordinate near the lowest i32 would overflow
    // in 32. The limit itself is inside: 32768 + 5632 = 38400 passes, 38401 does not.
    return std::abs(std::int64_t{v} - TRAIL_SCREEN_CENTRE) <= reach;
}

// The lowest byte comes first: 0x80402010 becomes 0x10, 0x20, 0x40, 0x80, which leaves alpha last.
std::array<std::uint8_t, 4> trail_rgba(std::uint32_t c) {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 24)};
}

draw::Vertex trail_vertex(const TrailScreenPoint& p, std::uint32_t colour) {
    return {.x = (static_cast<float>(p.x) - TRAIL_SCREEN_X) / 16.0f,
            .y = (static_cast<float>(p.y) - TRAIL_SCREEN_Y) / 16.0f,
            .z = static_cast<std::uint32_t>(p.z),
            .u = 0.0f,
            .v = 0.0f,
            .rgba = trail_rgba(colour)};
}

std::uint32_t trail_point_colour_of(std::uint32_t c) {
    const std::int32_t a = data::native_f32_to_i32(
        data::native_mul(data::native_i32_to_f32(static_cast<std::int32_t>(c >> 24)), TRAIL_POINT_ALPHA_SCALE));
    // The clamp keeps a scaled alpha within its byte. An alpha of 250 scales to about 275 and is
    // held at 255; unclamped, the shift would drop its top bit and leave about 19.
    const auto alpha = static_cast<std::uint32_t>(std::clamp(a, 0, 255));
    return (c & 0x00FFFFFFu) | alpha << 24;
}

draw::Prim trail_prim(draw::PrimKind kind) {
    draw::Prim prim;
    prim.state.texture.reset();
    prim.state.scissor = draw::FULL_FRAME_SCISSOR;
    // Depth is tested but not written, so overlapping translucent pieces do not hide one another
    // through the depth buffer.
    prim.state.depth = draw::Depth{.write = false, .test = 3};
    prim.state.blend = draw::Blend{.a = 0, .b = 1, .c = 0, .d = 1, .fix = 0};
    prim.state.scale_class = draw::ScaleClass::Centre;
    prim.state.alpha_test = draw::AlphaTest{.fail = 3, .method = 0, .reference = 0};
    prim.gouraud = true;
    prim.kind = kind;
    return prim;
}

void trail_push(desktop::Layers& layers, NativeFloat key, std::vector<draw::Vertex>& vertices, draw::PrimKind kind) {
    // This return must come before the key is used: with no vertices the key may be the result of
    // dividing by a count of zero.
    if (vertices.empty()) return;
    draw::Prim prim = trail_prim(kind);
    prim.vertices.reserve(vertices.size());
    for (const draw::Vertex& v : vertices) prim.vertices.push_back(v);
    desktop::push_sorted_prim(layers, TRAIL_LAYER, key, draw::Cmd{std::move(prim)});
}

void draw_trail_ribbon(const TrailEffect& t, desktop::Layers& layers, const NativeMat4& matrix) {
    // The chain runs from the newest segment to the oldest, and a strip needs two rows, so a lone
    // segment draws nothing.
    const std::vector<const data::TrailSegment*> chain = collect_trail_chain(t.state.head, t.state);
    if (chain.size() < 2) return;
    const std::size_t n = t.state.definition.point_count;
    // Each row of screen points below has room for four, so a larger count would write past it. A
    // count of 1 is accepted but forms no strip.
    if (n < 1 || n > 4) data::invariant_failure("assertion failed: trail points per segment within 1..4");
    std::vector<std::array<TrailScreenPoint, 4>> screen(chain.size());
    for (std::size_t k = 0; k < chain.size(); ++k)
        for (std::size_t j = 0; j < n; ++j) screen[k][j] = project_to_screen_ints(matrix, chain[k]->points[j]);

    // The depth sum and pair count cover the whole ribbon, with the first row and the culled pairs
    // included, so the sort key does not jump when part of the ribbon leaves the screen.
    std::int32_t s = 0;
    std::int32_t c = 0;
    std::vector<draw::Vertex> points;
    std::vector<draw::Vertex> quads;
    for (std::size_t l = 0; l + 1 < n; ++l) {
        for (std::size_t k = 0; k < chain.size(); ++k) {
            const TrailScreenPoint& p = screen[k][l];
            const TrailScreenPoint& q = screen[k][l + 1];
            s = trail_depth_add(s, p.z);
            s = trail_depth_add(s, q.z);
            ++c;
            // Must stay below the additions above, or skipped pairs would drop out of the key. Row
            // 0 is passed over because it has no earlier row to join.
            if (k == 0 || p.z < 0 || q.z < 0) continue;
            // A pair is dropped when both its points are out of reach on the same axis; one point
            // within reach on each axis is enough, and it need not be the same point for both.
            if (!(trail_within(p.x, TRAIL_REACH_X) || trail_within(q.x, TRAIL_REACH_X))) continue;
            if (!(trail_within(p.y, TRAIL_REACH_Y) || trail_within(q.y, TRAIL_REACH_Y))) continue;
            const data::TrailSegment& now = *chain[k];
            // The row before in chain order is the newer one, nearer the head.
            const data::TrailSegment& before = *chain[k - 1];
            if ((t.flags & TRAIL_DRAW_POINTS) != 0) {
                points.push_back(trail_vertex(p, trail_point_colour_of(now.colours[l])));
                points.push_back(trail_vertex(q, trail_point_colour_of(now.colours[l + 1])));
            }
            if ((t.flags & TRAIL_DRAW_QUADS) != 0) {
                const draw::Vertex a = trail_vertex(screen[k - 1][l], before.colours[l]);
                const draw::Vertex b = trail_vertex(screen[k - 1][l + 1], before.colours[l + 1]);
                const draw::Vertex cv = trail_vertex(p, now.colours[l]);
                const draw::Vertex d = trail_vertex(q, now.colours[l + 1]);
                // Two triangles share the edge from b to cv, and together they cover the quad
                // between the two rows.
                quads.insert(quads.end(), {a, b, cv, b, cv, d});
            }
        }
    }
    // Every counted pair added two depths, hence the doubled count: 5 rows of 3 points make 2
    // strips of 5 pairs, so the sum of 20 depths is divided by 20. A middle point counts once for
    // each strip it borders.
    const NativeFloat key = data::native_div(data::native_i32_to_f32(s),
                                             data::native_mul(data::native_i32_to_f32(c), data::NATIVE_TWO));
    // The control-point list is drawn as lines: each pair P, Q is one.
    trail_push(layers, key, points, draw::PrimKind::Lines);
    trail_push(layers, key, quads, draw::PrimKind::Triangles);
}

}  // namespace

FoeTrailDefinition foe_trail_definition(const data::TrailRecord& record) {
    FoeTrailDefinition d;
    d.dmy_name = record.text_a;
    d.bone_name = record.text_b;
    // Copied unchecked; build_trail_set refuses counts outside 1..4.
    d.trail.point_count = record.point_count;
    // The words fill the points row by row: word 6 goes to component 2 of point 1. All four points
    // are filled whatever the point count says.
    for (std::size_t i = 0; i < 16; ++i) d.trail.points[i / 4][i % 4] = NativeFloat{record.x[i]};
    d.weapon_id = record.address;
    d.flags = record.w[0];
    d.trail.flags = static_cast<std::uint8_t>(record.w[0]);
    d.flash_parameter = NativeFloat{record.w[1]};
    d.trail.client_word = record.w[1];
    d.trail.tension = NativeFloat{record.w[2]};
    d.trail.subdivisions = static_cast<std::uint16_t>(record.v[0]);
    d.trail.life = static_cast<std::uint16_t>(record.v[1]);
    return d;
}

// The order of the definitions is kept, and it matters later: a swing event names its trail by its
// place in this list, counted from 1. The first failure discards the trails already built.
std::expected<TrailSet, std::string> build_trail_set(std::span<const FoeTrailDefinition> definitions,
                                                     const world::FoeModelTables& model) {
    TrailSet set;
    set.trails.reserve(definitions.size());
    for (const FoeTrailDefinition& d : definitions) {
        if (d.trail.point_count < 1 || d.trail.point_count > 4)
            return std::unexpected(fmt::format("{}: points per segment {} outside 1..4", trail_weapon(d.weapon_id),
                                               d.trail.point_count));
        TrailEffect t;
        if (!d.dmy_name.empty()) {
            const auto name = std::ranges::find(model.names, d.dmy_name);
            const auto index = static_cast<std::uint32_t>(name - model.names.begin());
            // The position of the first equal name is the key into the dummies, so an unknown name
            // and a known name without a dummy both end in the same error.
            const auto dummy = name == model.names.end() ? model.dummies.end() : model.dummies.find(index);
            if (dummy == model.dummies.end())
                return std::unexpected(fmt::format("{}: missing DMY {}", trail_weapon(d.weapon_id), d.dmy_name));
            const world::FoeDummyTransform& transform = dummy->second;
            // Only the translation is copied below, so a real rotation would be lost and is
            // refused. A dummy flagged as rotated whose angles are all zero still passes.
            if ((transform.flags & world::FOE_DUMMY_ROTATED) != 0 &&
                std::ranges::any_of(transform.rotation, [](NativeFloat r) { return r != data::NATIVE_ZERO; }))
                return std::unexpected(fmt::format("{}: unrecovered rotated DMY", trail_weapon(d.weapon_id)));
            t.tip = {.kind = data::TRAIL_OFFSET_ATTACHMENT,
                     .offset = {transform.translation[0], transform.translation[1], transform.translation[2],
                                data::NATIVE_ONE}};
        }
        // A bone that is not found is no error: the trail stays unbound and the step gives it the
        // identity matrix.
        if (const std::optional<std::uint32_t> key = trail_bone_key(d, model)) {
            t.bone_bound = 1;
            t.bone = *key;
        }
        t.state = data::new_trail(d.trail);
        t.flags = d.flags;
        t.flash_parameter = d.flash_parameter;
        t.flash = trail_fresh_flash();
        set.trails.push_back(std::move(t));
    }
    return set;
}

void step_trail_set(TrailSet& set, const TrailRing& ring, const world::FoePoseMap& pose, const TrailAction& action,
                    std::span<const TrailEvent> events, const NativeVec4& camera_angles, bool visible,
                    std::uint64_t& flash_counter) {
    const bool present = action.present != 0;
    // An action starts anew when none was present before, its kind changes, its progress falls, or
    // its progress is 0. Going from 12 to 3 restarts, 12 to 12 does not, and staying at 0 restarts
    // on each step.
    const bool restart = present && (set.action_present == 0 || action.kind != set.action_kind ||
                                     action.progress < set.action_progress || action.progress == 0);
    // Stored after the comparison above, which would otherwise compare the action with itself. It
    // is stored for unseen foes too, so coming into view midway through an action does not by
    // itself count as a restart.
    set.action_present = present ? 1 : 0;
    set.action_kind = action.kind;
    set.action_progress = action.progress;
    set.visible = visible;

    const std::uint32_t mode = trail_segment_mode(action.flags);
    const data::CoordinateSpace space = trail_space(ring);
    const data::TrailAnchor anchor = trail_anchor(ring);
    const std::size_t count = set.trails.size();
    // Counted from 1 to match the trail numbers carried by swing events.
    for (std::size_t i = 1; i <= count; ++i) {
        TrailEffect& t = set.trails[i - 1];
        NativeMat4 bone = data::native_identity_matrix();
        if (t.bone_bound != 0)
            if (const auto found = pose.find(t.bone); found != pose.end()) bone = found->second;
        const NativeMat4 tip = data::attachment_frame(bone, t.tip);

        if (present) {
            if (visible) {
                // Kind 2, for example, is enabled by bit 9. The range test comes first because
                // kinds above 5 have no enabling bit.
                if (action.kind < 6 && ((t.flags >> (TRAIL_ACTION_FIRST_BIT + action.kind)) & 1u) != 0) {
                    if (restart) {
                        data::update_trail_segment(t.state, mode);
                        t.flash_mode = 0;
                    }
                    // A later matching event in the same step replaces an earlier one, so at most
                    // one flash starts per trail.
                    std::optional<std::pair<std::uint8_t, std::int16_t>> chosen;
                    const bool swing = action.kind <= 1 || action.kind >= 4;
                    for (const TrailEvent& e : events) {
                        if (swing && e.code == TRAIL_SWING_EVENT) {
                            // The value is held to the existing trails: with three trails, 0
                            // selects the first and 9 the third.
                            const std::uint64_t target =
                                std::min<std::uint64_t>(std::max<std::uint32_t>(e.value, 1), count);
                            if (target == i) chosen = {0, TRAIL_SWING_LIFE};
                        } else if (!swing && e.code == TRAIL_THRUST_EVENT) {
                            chosen = {1, TRAIL_THRUST_LIFE};
                        }
                    }
                    if (chosen) {
                        t.flash_mode = chosen->first;
                        if ((t.flags & TRAIL_EVENT_FLASH) != 0) {
                            t.flash = trail_fresh_flash();
                            // A swing's flash keeps this position, since its mode is 0; a thrust's
                            // is moved to the tip again on every step by the mode test below.
                            t.flash.position = trail_tip(t, tip);
                            t.flash.colour_index = mode;
                            t.flash.duration = chosen->second;
                            t.flash.active = true;
                        }
                    }
                    data::extend_trail(t.state, tip, space);
                    data::fade_trail(t.state);
                }
                // Runs after the ribbon is extended so that points laid in this step are wrapped
                // too. A trail the action does not enable is wrapped but neither extended nor
                // faded.
                data::wrap_trail_points(t.state, space);
            }
        } else if (visible) {
            data::wrap_trail_points(t.state, space);
        }

        // Done before the flash is stepped, so its quads are built around this step's tip.
        if (t.flash_mode != 0) t.flash.position = trail_tip(t, tip);
        t.flash_quads = data::step_trail_record(t.flash, camera_angles, anchor);
        // The id lasts as long as the flash stays active: an event that restarts a running flash
        // keeps the old id, and a new one is drawn only after an inactive step.
        if (!t.flash.active) t.flash_id.reset();
        else if (!t.flash_id) t.flash_id = flash_counter++;
    }
}

void draw_trail_set(const TrailSet& set, desktop::Layers& layers, const NativeMat4& matrix) {
    for (const TrailEffect& t : set.trails) {
        if (set.visible) draw_trail_ribbon(t, layers, matrix);
        if (t.flash_quads) emit_projected_quads(layers, matrix, *t.flash_quads);
    }
}

void emit_projected_quads(desktop::Layers& layers, const NativeMat4& matrix, std::span<const data::TrailBlade> quads) {
    std::vector<draw::Vertex> vertices;
    vertices.reserve(6 * quads.size());
    std::int32_t sum = 0;
    for (const data::TrailBlade& quad : quads) {
        std::array<TrailScreenPoint, 4> p{};
        for (std::size_t c = 0; c < 4; ++c) {
            p[c] = project_to_screen_ints(matrix, quad.corners[c]);
            // Summed before any culling, so the key is the mean over all corners of all quads,
            // drawn or not; two quads divide by 8.
            sum = trail_depth_add(sum, p[c].z);
        }
        // Only corners 2 and 3 decide whether a quad is kept.
        if (p[2].z < 0 || p[3].z < 0) continue;
        if (!trail_within(p[2].x, TRAIL_REACH_X) && !trail_within(p[3].x, TRAIL_REACH_X)) continue;
        if (!trail_within(p[2].y, TRAIL_REACH_Y) && !trail_within(p[3].y, TRAIL_REACH_Y)) continue;
        for (const std::size_t c : {0, 1, 2, 1, 2, 3}) vertices.push_back(trail_vertex(p[c], quad.colours[c]));
    }
    const NativeFloat key = data::native_div(data::native_i32_to_f32(sum),
                                             data::native_i32_to_f32(static_cast<std::int32_t>(4 * quads.size())));
    trail_push(layers, key, vertices, draw::PrimKind::Triangles);
}

// The matrix must already contain the screen scale and offset, as nothing is added after the
// divide: x = 65536 with w = 2 gives 32768, the screen centre.
TrailScreenPoint project_to_screen_ints(const NativeMat4& matrix, const NativeVec4& point) {
    const NativeVec4 v = data::native_vec4_mul_mat4(matrix, point);
    const NativeFloat r = data::native_div(data::NATIVE_ONE, v[3]);
    return {.x = data::native_f32_to_i32(data::native_mul(v[0], r)),
            .y = data::native_f32_to_i32(data::native_mul(v[1], r)),
            .z = data::native_f32_to_i32(data::native_mul(v[2], r))};
}

// The pointers lead into the state's own segment pool, so they hold only while that pool is
// neither resized nor destroyed. Without a head the result is empty.
std::vector<const data::TrailSegment*> collect_trail_chain(std::optional<std::size_t> head, const data::Trail& state) {
    std::vector<const data::TrailSegment*> chain;
    std::optional<std::size_t> at = head;
    while (at) {
        if (*at >= state.segments.size()) data::invariant_failure("assertion failed: trail segment within its pool");
        // Guards against links that form a loop: with a pool of 4, the walk stops with a failure
        // once 5 segments are collected.
        if (chain.size() > state.segments.size()) data::invariant_failure("assertion failed: trail chain ends");
        const data::TrailSegment& segment = state.segments[*at];
        chain.push_back(&segment);
        at = segment.prev;
    }
    return chain;
}

}  // namespace ostwend::client

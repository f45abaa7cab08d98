/*
 * Turns a generated field's object records into clumps with collision shapes, then picks and
 * places the ones around the camera. build_field_clumps gives a clump its own copies of the
 * matching hit shapes in one shared list, and the clump keeps indices into it. select_field_clumps
 * moves those shapes to the field image nearest the camera and keeps `active` as the list of
 * indices that take part in collision. It also advances the clips, so calling it is a step of time
 * and not a mere query. The caller's shape list is rebuilt from `active` at its end.
 */
#include "world/field/field_clumps.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "data/core/utf8.hpp"
#include "data/field/field_torus.hpp"
#include "data/field/lathrim_field_collision.hpp"
#include "data/scene/lathrim_hit.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/tables/offline_tables.hpp"
#include "world/field/field_helpers.hpp"

namespace ostwend::world {

namespace {

constexpr NativeFloat FIELD_CLUMP_REACH{0x46160000u};        // 9600.0
// The fade starts 1000 before the reach, so a clump is fully faded just where it stops being
// placed.
constexpr NativeFloat FIELD_CLUMP_FADE_START{0x46066000u};   // 8600.0
constexpr NativeFloat FIELD_CLUMP_FADE_SPAN{0x447A0000u};    // 1000.0
constexpr NativeFloat FIELD_WINDOW_FADE_START{0x45D16000u};  // 6700.0
constexpr NativeFloat FIELD_WINDOW_FADE_END{0x45E10000u};    // 7200.0
constexpr NativeFloat FIELD_WINDOW_FADE_SPAN{0x43FA0000u};   // 500.0
constexpr std::int64_t FIELD_CLUMP_CELLS = 40;

// The kinds answering false are found through their field cell in `window_cells`; the others are
// visited one by one whatever cell they lie in.
bool field_clump_individual(data::FieldObjectKind kind) {
    switch (kind) {
        case data::FieldObjectKind::Base:
        case data::FieldObjectKind::Tree:
        case data::FieldObjectKind::Cover: return false;
        default: return true;
    }
}

void field_clump_add_active(FieldClumpSet& set, std::span<const std::uint64_t> indices) {
    // An index already in the list keeps its place, so placing a clump again on each step does not
    // enter its shapes twice.
    for (const std::uint64_t i : indices)
        if (std::find(set.active.begin(), set.active.end(), i) == set.active.end()) set.active.push_back(i);
}

void field_clump_remove_active(FieldClumpSet& set, std::span<const std::uint64_t> indices) {
    std::erase_if(set.active, [&](std::uint64_t i) { return std::find(indices.begin(), indices.end(), i) != indices.end(); });
}

// The identity turned by zero about each axis, as the console builds it, then moved to `at`.
NativeMat4 field_clump_matrix(const NativeVec4& at) {
    return vu_placement(at, {data::NATIVE_ZERO, data::NATIVE_ZERO, data::NATIVE_ZERO});
}

// This changes the set's own shapes only; the caller's collision list follows at the next
// refresh_collision_shapes.
void field_clump_place_shapes(FieldClumpSet& set, const FieldClump& clump, const NativeVec4& at) {
    const NativeMat4 m = field_clump_matrix(at);
    for (const std::uint64_t i : clump.shape_indices) set.shapes[i].to_world = m;
}

void field_clump_advance(FieldClump& c, std::span<const data::AnimationClip> clips) {
    if (c.has_clip == 0) return;
    // A clip outside the archive is a broken invariant, since the build checked the index against
    // the same archive.
    if (c.clip >= clips.size()) data::invariant_failure("field clump clip outside the archive's clips");
    advance_field_clip(c.time, c.reached_time, c.step, clips[c.clip]);
}

// Steps 1, 3 and 4 of a placement: the image nearest the camera, its distance, the shown position, the clip.
NativeFloat field_clump_locate(FieldClump& c, const NativeVec4& camera) {
    // The field wraps round, so the home position is first reduced to an offset from the camera
    // and the shown position is then rebuilt from that offset. Measuring from the home position
    // directly would make a clump just across the seam look far away.
    const NativeVec4 delta = data::wrap_field_delta(c.home, camera);
    const NativeVec4 shown = data::wrap_field_position(delta, camera);
    const NativeFloat d = data::field_planar_distance(delta);
    c.distance = d;
    // The clump is marked visible whatever the distance; place_field_clump takes the mark back
    // when it is out of reach.
    c.visible = 1;
    c.shown = {shown[0], shown[1], shown[2], data::NATIVE_ONE};
    return d;
}

}  // namespace

std::expected<std::string, data::AssetError> checked_name(std::span<const std::uint8_t> bytes, std::string_view label) {
    if (!data::is_valid_utf8(bytes))
        return std::unexpected(data::AssetError::format(fmt::format("Lathrim {} name is not ASCII", label)));
    return std::string{bytes.begin(), bytes.end()};
}

std::expected<FieldClumpSet, data::AssetError> build_field_clumps(const data::SceneResource& archive,
                                                                  const data::OfflineTables& tables,
                                                                  std::span<const data::FieldPlacementRecord> records,
                                                                  std::uint32_t field_type) {
    // The field type indexes the row lists below without a further check, so it must be refused
    // here.
    if (auto checked = check_field_type(field_type); !checked) return std::unexpected(std::move(checked.error()));
    auto meshes = data::parse_hit_mesh(archive.index);
    if (!meshes) return std::unexpected(std::move(meshes.error()));
    const std::vector<CollisionShape> mesh_shapes = shapes_from_hit_meshes(std::move(*meshes), 0);

    FieldClumpSet set;
    for (const data::FieldPlacementRecord& record : records) {
        const auto* object = std::get_if<data::FieldObjectRecord>(&record);
        if (object == nullptr) continue;
        // One record whose row is missing fails the whole build; the clumps made so far are
        // dropped with the set.
        const auto* rows = data::field_object_rows(tables.area_directories, object->kind);
        if (rows == nullptr || object->index >= rows->lists[field_type].size())
            return std::unexpected(data::AssetError::format(
                fmt::format("Lathrim {} row {} is missing for field type {}", data::field_object_kind_name(object->kind),
                            object->index, field_type)));
        const data::ObjectRow& row = rows->lists[field_type][object->index];

        FieldClump clump;
        std::vector<std::uint32_t> ids;
        if (!row.alternative_name) {
            auto name = checked_name(row.name, "clump");
            if (!name) return std::unexpected(std::move(name.error()));
            const data::WbxObjectLookup found = data::find_wbx_object(archive.index, row.name);
            if (!found.found)
                return std::unexpected(data::AssetError::not_found(fmt::format("{} in {}", *name, archive.member_name)));
            const auto& clumps = archive.metadata.clumps;
            // Finding the name is not enough: the object must also be listed as a clump at the
            // same position, since the name may belong to another sort of chunk.
            const auto entry = std::find_if(clumps.begin(), clumps.end(),
                                            [&](const auto& c) { return c.first == found.position; });
            if (entry == clumps.end())
                return std::unexpected(data::AssetError::format(
                    fmt::format("{}:{} is not a Clump chunk", archive.member_name, *name)));
            ids = entry->second;
            clump.object_ids = ids;
        } else {
            auto name = checked_name(*row.alternative_name, "animation");
            if (!name) return std::unexpected(std::move(name.error()));
            const auto clip = archive.clip_by_name.find(*name);
            if (clip == archive.clip_by_name.end() || clip->second >= archive.clips.size())
                return std::unexpected(data::AssetError::not_found(fmt::format("{} in {}", *name, archive.member_name)));
            const data::AnimationClip& c = archive.clips[clip->second];
            // A row with an animation takes its objects from the clip's targets and leaves
            // `object_ids` empty.
            for (const data::ClipObject& o : c.objects) ids.push_back(o.target);
            const std::uint32_t last = c.frame_count == 0 ? 0 : c.frame_count - 1;
            // An animated clump starts as if one step had been taken, but not beyond its last
            // frame. Ten frames give a reached time and time of 256; a looping clip of two frames
            // reaches its last frame at once, so its time is back at 0; a single frame leaves both
            // at 0.
            clump.reached_time = static_cast<std::uint32_t>(std::min<std::uint64_t>(256, std::uint64_t{last} * 256u));
            clump.time = clump.reached_time / 256u >= last && c.ends_with_minus_two ? 0 : clump.reached_time;
            clump.has_clip = 1;
            clump.clip = clip->second;
        }

        for (const std::uint32_t id : ids) {
            const auto key = archive.metadata.bindings.find(id);
            // An object without a binding has no hit shapes and is passed over, which is not an
            // error.
            if (key == archive.metadata.bindings.end()) continue;
            for (const CollisionShape& shape : mesh_shapes) {
                if (shape.word1 != key->second) continue;
                // The index is taken before the push, so it is the place the new shape is about to
                // get. The copy lets two clumps with the same mesh stand in different places.
                clump.shape_indices.push_back(set.shapes.size());
                set.shapes.push_back(shape);
            }
        }
        clump.column = object->x;
        clump.row = object->y;
        clump.home = {object->world[0], object->world[1], object->world[2], data::NATIVE_ONE};
        clump.row_index = object->index;
        clump.level = object->level ? 1 : 0;
        clump.individually_placed = field_clump_individual(object->kind) ? 1 : 0;
        clump.kind = object->kind;
        // Entrances collide at their home position right after the build, before any camera is
        // known. The other kinds join the active list when they are first placed.
        if (clump.kind == data::FieldObjectKind::Entrance) {
            field_clump_place_shapes(set, clump, clump.home);
            field_clump_add_active(set, clump.shape_indices);
        }
        // The stored number is the index the push below gives this clump. When two such clumps
        // share a cell, the first one keeps the entry.
        if (clump.individually_placed == 0)
            set.window_cells.try_emplace(field_clump_cell_key(clump.column, clump.row), set.clumps.size());
        set.clumps.push_back(std::move(clump));
    }
    return set;
}

bool advance_field_clip(std::uint32_t& time, std::uint32_t& reached_time, std::uint32_t step,
                        const data::AnimationClip& clip) {
    const std::uint32_t last = clip.frame_count == 0 ? 0 : clip.frame_count - 1;
    const bool loops = clip.ends_with_minus_two;
    const std::uint64_t limit = std::uint64_t{last} * 256u;
    // The sum is formed in 64 bits, so a large step cannot wrap round and is cut to the clip's end
    // instead.
    const std::uint64_t ahead = std::uint64_t{time} + step;
    const auto target = static_cast<std::uint32_t>(std::min(ahead, limit));
    const bool same_frame = target / 256u == time / 256u;
    // Ten frames give a limit of 2304. From 2048 a step of 256 reaches frame 9: a clip that does
    // not loop ends there, and reports the end again on further steps, while a looping one goes
    // back to time 0 without reporting an end.
    const bool ended = (same_frame && ahead > limit) || (!same_frame && target / 256u >= last && !loops);
    // The reached time moves only with the time, so it stays on the last frame when a finished
    // clip is stepped again.
    if (target != time) reached_time = target;
    time = !same_frame && target / 256u >= last && loops ? 0 : target;
    return ended;
}

void refresh_collision_shapes(const FieldClumpSet& set, std::vector<CollisionShape>& shapes) {
    shapes = select_shapes(set.shapes, set.active);
}

void place_field_clump(FieldClumpSet& set, std::uint64_t index, std::span<const data::AnimationClip> clips,
                       const NativeVec4& camera) {
    FieldClump& c = set.clumps[index];
    // Locating overwrites the shown position, so it is saved first and put back for a clump that
    // turns out to be too far away.
    const NativeVec4 shown_before = c.shown;
    const NativeFloat d = field_clump_locate(c, camera);
    // A distance of exactly 9600 is still within reach. Beyond it the clip does not advance, and a
    // clump with a clip leaves its shapes active where they were.
    if (data::native_less(FIELD_CLUMP_REACH, d)) {
        c.shown = shown_before;
        c.visible = 0;
        if (c.has_clip == 0) field_clump_remove_active(set, c.shape_indices);
        return;
    }
    field_clump_advance(c, clips);
    // At distance 9100 the fade is (9600 - 9100) / 1000, or 0.5; at 8600 both branches agree on 1.
    c.fade = data::native_less(d, FIELD_CLUMP_FADE_START)
                 ? data::NATIVE_ONE
                 : data::native_div(data::native_minus(FIELD_CLUMP_REACH, d), FIELD_CLUMP_FADE_SPAN);
    field_clump_add_active(set, c.shape_indices);
    field_clump_place_shapes(set, c, c.shown);
}

std::vector<FieldClumpDraw> select_field_clumps(FieldClumpSet& set, std::span<const data::AnimationClip> clips,
                                                const NativeVec4& camera, std::vector<CollisionShape>& shapes) {
    std::vector<FieldClumpDraw> draws;
    // The two calls split the individually placed clumps: entrances and keys go last with tag 1,
    // the rest first with tag 0, and the window clumps come between them.
    const auto pass = [&](bool entrances, std::uint8_t tag) {
        for (std::uint64_t i = 0; i < set.clumps.size(); ++i) {
            const FieldClump& c = set.clumps[i];
            const bool entrance = c.kind == data::FieldObjectKind::Entrance || c.kind == data::FieldObjectKind::Key;
            if (c.individually_placed == 0 || entrance != entrances || c.kind == data::FieldObjectKind::Cover) continue;
            place_field_clump(set, i, clips, camera);
            if (set.clumps[i].visible != 0) draws.push_back({i, tag});
        }
    };
    pass(false, 0);

    // Cells in 64 bits: a saturated camera cell (a far or non-numeric position) finds no clump.
    const auto [c0, c1] = data::field_cell_of(camera[0], camera[1]);
    // One turn of the ring is undone: cell -1 becomes 39 and 41 becomes 1. A cell still outside
    // after that is skipped below.
    const auto wrap = [](std::int64_t c) {
        return c < 0 ? c + FIELD_CLUMP_CELLS : c >= FIELD_CLUMP_CELLS ? c - FIELD_CLUMP_CELLS : c;
    };
    // The window is 12 by 12 cells, from six before the camera's cell to five after it on both
    // axes.
    for (std::int64_t k = std::int64_t{c0} - 6; k <= std::int64_t{c0} + 5; ++k) {
        for (std::int64_t r = std::int64_t{c1} - 6; r <= std::int64_t{c1} + 5; ++r) {
            const std::int64_t column = wrap(k), row = wrap(r);
            if (column < 0 || column >= FIELD_CLUMP_CELLS || row < 0 || row >= FIELD_CLUMP_CELLS) continue;
            const auto found = set.window_cells.find(
                field_clump_cell_key(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)));
            if (found == set.window_cells.end()) continue;
            FieldClump& c = set.clumps[found->second];
            // Taking the indices out and adding them again below moves them to the end of
            // `active`, so their order follows this scan.
            field_clump_remove_active(set, c.shape_indices);
            const NativeFloat d = field_clump_locate(c, camera);
            field_clump_advance(c, clips);
            // The window decides which clumps are drawn; the distance sets only the fade, with
            // 6950 giving (7200 - 6950) / 500, or 0.5.
            c.fade = data::native_less(d, FIELD_WINDOW_FADE_START)
                         ? data::NATIVE_ONE
                         : data::native_div(data::native_minus(FIELD_WINDOW_FADE_END, d), FIELD_WINDOW_FADE_SPAN);
            field_clump_place_shapes(set, c, c.shown);
            field_clump_add_active(set, c.shape_indices);
            draws.push_back({found->second, 0});
        }
    }

    pass(true, 1);
    // The rebuild waits until all three stages are done, because any of them can move shapes or
    // change the active list.
    refresh_collision_shapes(set, shapes);
    return draws;
}

}  // namespace ostwend::world

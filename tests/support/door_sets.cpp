/*
 * Builds a door table of two parts, simple placements, and a door set made from both. door_set_of
 * passes the caller's table on by shared pointer, so several sets can use one table.
 */
#include "support/door_sets.hpp"

#include "data/scene/lathrim_hit.hpp"

#include "support/error_text.hpp"
#include "support/native_words.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostwend::support {

std::shared_ptr<data::DoorTable> door_set_table(std::uint32_t frame_count, bool loops) {
    using namespace data;
    const auto vec = [](float x, float y, float z) { return NativeVec3{f(x), f(y), f(z)}; };
    auto table = std::make_shared<DoorTable>();
    AnimationClip& clip = table->door_clip;
    clip.frame_count = frame_count;
    clip.ends_with_minus_two = loops;
    // Part i is object 10 + i, and object_position must give the index of its track: object 11
    // maps to 1. That part alone is raised by 20 and has a scalar track, of one half.
    for (std::uint32_t i = 0; i < 2; ++i) {
        clip.objects.push_back({10 + i, 10 + i});
        clip.object_position[10 + i] = i;
        ObjectTrack track;
        track.object = track.target = 10 + i;
        track.position = {CurveKind::Constant, i == 0 ? vec(0, 0, 0) : vec(0, 0, 20), {}};
        track.scale = {CurveKind::Constant, {ONE, ONE, ONE}, {}};
        if (i == 1) track.scalar = {CurveKind::Constant, HALF, {}};
        clip.tracks.push_back(track);
    }
    clip.object_sources = {std::nullopt, 0u};
    table->collision_mesh = {std::make_shared<HitMesh>(), std::make_shared<HitMesh>()};
    table->part_bindings = {{0, 0}, {1, 1}};
    table->blocking_child = 1;
    return table;
}

// Unturned, with the translation in row 3. As y is twice x, swapped axes show up for any x but 0.
data::NativeMat4 door_set_placement(float x) {
    data::NativeMat4 m = data::native_identity_matrix();
    m[3] = {f(x), f(2 * x), ZERO, ONE};
    return m;
}

data::DoorSet door_set_of(std::size_t doors, std::uint32_t open, std::uint8_t style,
                          std::shared_ptr<data::DoorTable> table) {
    std::vector<data::NativeMat4> placements;
    // Numbering from 1 keeps door 0 off the origin: it stands at (100, 200, 0) and door 1 at (200,
    // 400, 0).
    for (std::size_t i = 0; i < doors; ++i) placements.push_back(door_set_placement(100.0f * float(i + 1)));
    auto set = data::new_door_set(style, placements, std::move(table), open);
    EXPECT_TRUE(set.has_value()) << error_text(set);
    return std::move(*set);
}

}  // namespace ostwend::support

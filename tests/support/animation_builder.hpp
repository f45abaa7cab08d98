#pragma once

// Builders of animation records (kind 0x0700) and their sub-records for tests, benchmarks and fuzz seeds.

#include "support/wbx_builder.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::support {

/// A float value's bit pattern (test inputs only; the readers never see host floats).
std::uint32_t f32_bits(float value);

/// Channel words for a mode: 0 none, 1 constant, 2 keyed.
struct ChannelWords {
    std::uint32_t mode = 0;
    std::vector<std::uint32_t> words;
};
ChannelWords no_channel();
ChannelWords constant_scalar(float v);
ChannelWords constant_vec3(float x, float y, float z);
ChannelWords keyed_scalar(const std::vector<std::pair<std::uint32_t, float>>& keys);
/// A keyed scalar channel of raw words (colour words).
ChannelWords keyed_words(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& keys);
ChannelWords keyed_vec3(const std::vector<std::pair<std::uint32_t, std::array<float, 3>>>& keys);

/// The body of an animation record, sub-record by sub-record.
class AnimationBody {
public:
    AnimationBody& sub(std::uint16_t kind, const std::vector<std::uint32_t>& payload);
    /// A sub-record whose word count is given as is (damage).
    AnimationBody& sub_with_count(std::uint16_t kind, std::uint32_t count, const std::vector<std::uint32_t>& payload);
    AnimationBody& frame(std::uint32_t word) { return sub(0xFF01, {word}); }
    AnimationBody& end() { return frame(0xFFFFFFFFu); }
    AnimationBody& pose(std::uint32_t object, std::array<float, 3> position, std::array<float, 3> degrees,
                        std::array<float, 3> scale, float scalar, std::uint32_t mode = 0, std::uint32_t extra = 0);
    /// 0x0102 with the channels' modes packed in order.
    AnimationBody& track(std::uint32_t object, const ChannelWords& position, const ChannelWords& rotation,
                         const ChannelWords& scale, const ChannelWords& scalar);
    AnimationBody& event(std::uint32_t object, std::uint32_t first, std::uint32_t second) {
        return sub(0x0108, {object, first, second});
    }
    /// A light sub-record: object, the mode word packed from each channel's (mode bit position, channel),
    /// then the channels' words in order.
    AnimationBody& light(std::uint16_t kind, std::uint32_t object, const std::vector<std::pair<unsigned, ChannelWords>>& channels);
    const std::vector<std::uint32_t>& words() const { return words_; }

private:
    std::vector<std::uint32_t> words_;
};

/// The 0x0700 record payload: object, frame count, body word count, body.
std::vector<std::uint8_t> animation_payload(std::uint32_t object, std::uint32_t frames, const AnimationBody& body);
/// The whole record as it sits in a member: kind word 0xB7B70700, payload word count, payload.
std::vector<std::uint8_t> animation_record(std::uint32_t object, std::uint32_t frames, const AnimationBody& body);

/// A container of the objects "ROOT", "ANM_walk", "OBJ_a" to "OBJ_d" (ids 0 to 5), object 3 a child of
/// object 2, the 0x0A00 records (object, first, target) given, then the animation record of object 1.
/// With more than 6 objects, the further ones are "OBJ_6" and onward.
WbxBuilder animation_scene(const AnimationBody& body, std::uint32_t frames,
                           const std::vector<std::array<std::uint32_t, 3>>& externals = {},
                           std::uint32_t objects = 6);

// Well-formed members of n entries of one kind, as large as real members may hold (decoder benchmarks, fuzz seeds).
/// A scene of n + 6 objects where object i is bound to i + 1 for i from 6 up, and a clip with an event on each.
WbxBuilder external_chain_scene(std::uint32_t n);
/// A clip record with one pose of each of n distinct objects, for the immediate reader.
std::vector<std::uint8_t> distinct_poses_record(std::uint32_t n);
/// A scene whose clip has n morph channels (objects 6 onward), one key of one pair each.
WbxBuilder morph_channels_scene(std::uint32_t n);

/// A scene with three clips and drawable models, the loader's fixture. Objects: 0 "ROOT", 1 "ANM_walk",
/// 2 "ANM_idle", 3 "ANM_walk", 4 "OBJ_body" (model 5 "MDL_body", rigid, material 6 "MAT_a" of texture 7
/// "TEX_a" with palette 8 "CLT_a"), 9 "OBJ_arm" (model 10 "MDL_arm", weighted, bones 7 and 2),
/// 11 "MDL_shadow" (a shadow model owned by 12 "OBJ_shadow"). Clips: object 1 (12 frames, a track of
/// object 4), object 2 (5 frames, poses of object 9), object 3 (30 frames, keyed tracks of the objects
/// 13 onward, "OBJ_bone0" and so on, one per bone).
WbxBuilder animated_scene(std::uint32_t bones = 1);

/// A character body scene, the fixture of the world model tests. Objects: 0 "ROOT", 1 "ANM_walk", 2 "CMP_body"
/// (clump of 3, 4 and 5), 3 "OBJ_torso" (model 6, shadow model 11), 4 "OBJ_t0 r hand" (child of 3, model 7),
/// 5 "OBJ_t0 l hand" (child of 3, no model), 6 "MDL_torso" (lit: an opaque square 0..side of material 8 and a
/// square side..1.5 side of material 12), 7 "MDL_hand" (a square of a quarter side, material 8), 8 "MAT_skin"
/// (texture 9, opacity 1, parameter word 0x00100030), 9 "TEX_skin" (a 4 x 4 checkerboard of palette 10,
/// texture alpha 0x40), 10 "CLT_skin", 11 "MDL_shadow" (the tetrahedron), 12 "MAT_glass" (texture 9, opacity
/// 0.5). The clip of object 1 runs 4 frames: object 3 from (0, 0, 0) to (30, 0, 0), object 4 at (10, 0, 0) from
/// its parent, an event (5, 6) at frame 2. Positions are in model units (vertex scale 4096).
/// With limbs, objects 13 + 2i "OBJ_limb<i>" (children of 3, models 14 + 2i "MDL_limb<i>", quarter squares of
/// material 8) join the clump, each with a keyed track.
/// With motion clips, objects "ANM_m00" onward follow the limbs: clip k runs 8 frames (100 when bit k of the long
/// mask is set; looping when bit k of the loop mask is set), holds object 3 at (10 k, 0, 0) and has an event
/// (1, 100 + k) at frame 2.
struct BodyScene {
    std::string name = "body";
    std::string model_name = "CMP_body";
    std::string material_name = "MAT_skin";  // object 8
    std::string clip_name = "ANM_walk";      // object 1, the clip of 4 frames
    std::uint32_t motion_clips = 0;
    std::vector<std::string> motion_clip_names;  // when given, the names of the motion clips in place of "ANM_mNN"
    std::uint32_t motion_loop_mask = 0;
    std::uint32_t motion_long_mask = 0;
    std::int16_t side = 64;
    bool loops = false;
    std::uint32_t limbs = 0;
    bool still_left_hand = true;  // false: object 5 gets a track too
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> extra_records;  // before the frame section
};
WbxBuilder body_scene(const BodyScene& scene = {});

/// A weapon scene "wpn": objects 0 "ROOT", 1 "MDL_wpnr", 2 "MDL_wpnl", 3 "MDL_wpn" (squares of 8 of material 5),
/// 4 "OBJ_wpn" (owner of model 3, shadow model 6), 5 "MAT_wpn", 6 "MDL_wshadow" (the tetrahedron).
WbxBuilder weapon_scene();

}  // namespace ostwend::support

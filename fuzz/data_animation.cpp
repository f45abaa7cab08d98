// Animation, immediate and lighting records of a container over arbitrary bytes, and sampling what decodes.
#include "data/scene/animation.hpp"
#include "data/scene/animation_immediate.hpp"
#include "data/scene/animation_instances.hpp"
#include "data/scene/animation_lighting.hpp"
#include "data/scene/animation_pose.hpp"
#include "data/scene/scene_lighting.hpp"
#include "data/scene/scene_metadata.hpp"
#include "data/scene/wbx_index.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Tries the input first as a bare immediate animation and then as a container, whose animation
// references are each decoded and sampled. An input that isn't a container, or has no readable
// metadata, stops early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    (void)decode_immediate_animation(Bytes{data, size}, 0);
    const auto index = parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    (void)read_object_pair_map(*index);
    const auto metadata = parse_scene_metadata(*index);
    if (!metadata) return 0;
    // Start, small times, the largest signed value and the largest unsigned one. Where the loop
    // shifts by 8, these become 0, 0, 10, 0x7FFFFF and 0xFFFFFF.
    constexpr std::uint32_t TIMES[] = {0, 128, 2560, 0x7FFFFFFF, 0xFFFFFFFF};
    // Each record is tried as all three kinds, whatever it really is; a failed decode doesn't stop
    // the others.
    for (const AnimationRef& ref : metadata->animation_refs) {
        (void)decode_immediate_animation(index->member(), ref.record_start);
        if (const auto lighting = decode_lighting_animation(*index, ref.record_start))
            for (const LightChannel& light : lighting->lights)
                for (std::uint32_t t : TIMES) (void)sample_light_channel(light, t);
        const auto clip = decode_animation_record(*index, *metadata, ref.record_start);
        // One bad clip skips only its own sampling, and the remaining references are still read.
        if (!clip) continue;
        (void)build_instance_set(*clip, *metadata);
        for (std::uint32_t t : TIMES) {
            (void)sample_clip_poses(*clip, t);
            (void)clip_pose_map(*clip, t);
            (void)collect_keyed_states_at(clip->morphs, t >> 8);
            (void)collect_clip_events(clip->events, 0, t >> 8);
            for (const UvScroll& scroll : clip->uv_scrolls) (void)sample_uv_scroll(scroll, t, 0, 0);
        }
    }
    return 0;
}

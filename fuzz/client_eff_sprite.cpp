// Loads every object of arbitrary bytes, parsed as a scene container, as an EFF sprite (with and without the
// first object's name as its palette) and builds a frame of each sprite that loads.
#include "client/effects/combat/spell_sprite.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/wbx_index.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using ostwend::data::native_word;

void eff_sprite_fuzz_build(const ostwend::client::EffSprite& sprite) {
    const ostwend::data::CameraRotation camera{ostwend::data::NativeVec3{native_word(1), native_word(0), native_word(0)},
                                               ostwend::data::NativeVec3{native_word(0), native_word(1), native_word(0)},
                                               ostwend::data::NativeVec3{native_word(0), native_word(0), native_word(1)}};
    ostwend::data::NativeMat4 view{};
    view[0][0] = native_word(8);
    view[1][1] = native_word(8);
    view[2][2] = native_word(1);
    view[3] = {native_word(16384), native_word(16384), native_word(4), native_word(8)};
    for (const std::uint16_t frame : {std::uint16_t{0}, std::uint16_t{7}, std::uint16_t{0xFFFF}})
        (void)ostwend::client::build_spell_sprite_item(sprite, camera, view, {}, frame, native_word(1.0f),
                                                       {native_word(1.0f), native_word(1.0f)}, native_word(0.5f));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    const auto index = ostwend::data::parse_wbx_index(bytes);
    if (!index) return 0;
    // A few objects are enough to reach every path; each load decodes the whole texture set again.
    const std::size_t objects = std::min<std::size_t>(index->objects.size(), 16);
    for (std::size_t i = 0; i < objects; ++i) {
        const auto& object = index->objects[i];
        if (auto sprite = ostwend::client::load_eff_resource(*index, object.name)) eff_sprite_fuzz_build(*sprite);
        (void)ostwend::client::load_eff_resource(*index, object.name, index->objects.front().name);
    }
    return 0;
}

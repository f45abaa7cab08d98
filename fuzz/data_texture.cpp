// Texture sets, every level of every texture through its palette, and named lookups over arbitrary bytes.
#include "data/scene/texture.hpp"
#include "data/scene/wbx_index.hpp"

#include "sampled_names.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Decodes the container's texture set, expands each texture level through its palette and flips
// the rows of what decodes, then looks textures up by sampled object names.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend::data;
    const auto member = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    const auto index = parse_wbx_index(member);
    if (!index) return 0;
    const auto set = decode_texture_set(*index);
    if (!set) return 0;
    for (const TextureRecord& texture : set->textures) {
        const auto palette = set->palettes.find(texture.palette);
        // A texture whose palette is missing is still decoded, with an empty span of entries.
        const std::span<const std::uint32_t> entries =
            palette == set->palettes.end() ? std::span<const std::uint32_t>{} : std::span{palette->second.entries};
        // The inclusive bound also asks for the level just past the last one.
        for (std::uint32_t level = 0; level <= texture.levels.size(); ++level) {
            auto rgba = decode_texture_rgba(texture, entries, level);
            // The width halves with each level: a width_log2 of 8 at level 2 gives rows of 1 << 6
            // = 64 pixels.
            if (rgba) flip_rows(*rgba, 1u << (texture.width_log2 - level));
        }
    }
    for (const auto* object : ostwend::fuzz::sampled_objects(index->objects, 8)) {
        const Bytes name{reinterpret_cast<const std::uint8_t*>(object->name.data()), object->name.size()};
        (void)find_named_texture(member, name, name, std::nullopt);
    }
    return 0;
}

/*
 * Builds a small scene member from a spec as container bytes, or parses those same bytes into a
 * resource, so both forms come from one writer.
 */
#include "support/numeric_member.hpp"

#include "data/scene/wbx_index.hpp"
#include "support/wbx_builder.hpp"

namespace ostwend::support {

std::vector<std::uint8_t> numeric_member_bytes(const NumericMemberSpec& spec) {
    constexpr std::uint32_t version = 0x100;
    WbxBuilder b;
    b.version(version).name(spec.member);
    for (const auto& name : spec.names) b.object(name);
    for (const auto& [object, count] : spec.palettes)
        b.record(data::WBX_KIND_PALETTE, palette_payload(version, object, std::vector<std::uint32_t>(count, 0x80808080u)));
    for (const auto& t : spec.textures) {
        TextureLayout layout{.object = t.object, .palette = t.palette, .format = t.format,
                             .width_log2 = t.width_log2, .height_log2 = t.height_log2};
        const std::size_t bits = t.format == data::PIXEL_FORMAT_PSMT4 ? 4 : 8;
        for (std::uint32_t level = 0; level < t.levels; ++level) {
            // Each level halves both sides, so levels may not exceed either log2 by more than one.
            // The default 256 x 256 sheet of 4 bits takes 65536 * 4 / 8 = 32768 bytes.
            const std::size_t texels = (std::size_t{1} << (t.width_log2 - level)) << (t.height_log2 - level);
            // In a 4-bit sheet 0x21 is the indices 1 and 2, in an 8-bit one index 33.
            layout.levels.emplace_back(texels * bits / 8, std::uint8_t{0x21});
        }
        b.record(data::WBX_KIND_TEXTURE, texture_payload(version, layout));
    }
    return b.build();
}

data::SceneResource numeric_member(const NumericMemberSpec& spec) {
    data::SceneResource resource;
    resource.member_name = spec.member;
    resource.index = data::parse_wbx_index(share(numeric_member_bytes(spec))).value();
    return resource;
}

}  // namespace ostwend::support

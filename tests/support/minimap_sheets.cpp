/*
 * Packs sheets of indexed pixels into one scene container, each with a colour or grey palette, by
 * naming the objects first and then adding the records that refer to them by number.
 */
#include "support/minimap_sheets.hpp"

#include "data/scene/wbx_types.hpp"
#include "support/wbx_builder.hpp"

namespace ostwend::support {

std::vector<std::uint8_t> minimap_sheet_member(const std::vector<MinimapSheet>& sheets) {
    WbxBuilder b;
    const std::uint32_t v = b.current_version();
    // A sheet without a palette still gets the palette's name, so the numbering 2i and 2i + 1
    // holds.
    for (std::size_t i = 0; i < sheets.size(); ++i) b.object(sheets[i].texture_name).object("PAL_" + std::to_string(i));
    std::vector<std::uint32_t> colours(256);
    std::vector<std::uint32_t> greys(256);
    for (std::uint32_t e = 0; e < 256; ++e) {
        colours[e] = e | (255 - e) << 8 | (e / 2) << 16 | 0x80u << 24;
        greys[e] = e | e << 8 | e << 16 | 0x80u << 24;
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const MinimapSheet& s = sheets[i];
        const std::vector<std::uint32_t>& entries = s.grey_palette ? greys : colours;
        const auto object = static_cast<std::uint32_t>(2 * i);
        if (s.palette) b.record(data::WBX_KIND_PALETTE, palette_payload(v, object + 1, entries));
        TextureLayout layout{.object = object, .palette = object + 1, .width_log2 = s.width_log2, .height_log2 = s.height_log2};
        std::vector<std::uint8_t> level = s.pixels;
        // Also cuts longer input: with both logs at 4 the level is 256 bytes.
        level.resize(std::size_t{1} << (s.width_log2 + s.height_log2), 0);
        layout.levels.push_back(std::move(level));
        b.record(data::WBX_KIND_TEXTURE, texture_payload(v, layout));
    }
    return b.build();
}

}  // namespace ostwend::support

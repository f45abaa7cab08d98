/*
 * Builds small in-memory texture containers for tests: one under a given name, or the pair a
 * character look needs. The pair maker asks the protocol code for its names, so the members carry
 * whatever names that code derives.
 */
#include "support/town_disc.hpp"

#include "data/scene/wbx_types.hpp"
#include "protocol/admission/appearance.hpp"
#include "support/wbx_builder.hpp"

namespace ostwend::support {

std::vector<std::uint8_t> named_texture_container(const std::string& texture_name) {
    WbxBuilder b;
    b.version(0x96).object("ROOT").object(texture_name).object("PAL_" + texture_name);
    // Ids follow the order of the object calls: ROOT 0, texture 1, palette 2. The level is 4 by 2
    // texels in four bytes, so two indices share a byte and 16 palette entries cover them.
    b.record(data::WBX_KIND_TEXTURE,
             texture_payload(0x96, TextureLayout{.object = 1, .palette = 2, .format = 0x14, .width_log2 = 2,
                                                 .height_log2 = 1, .levels = {{0x10, 0x32, 0x54, 0x76}}}));
    b.record(data::WBX_KIND_PALETTE, palette_payload(0x96, 2, std::vector<std::uint32_t>(16, 0x80406080u)));
    return b.build();
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> portrait_members(std::uint8_t character_class,
                                                                                std::uint8_t model,
                                                                                std::uint8_t variant,
                                                                                std::uint8_t colour) {
    const protocol::Appearance look{.character_class = character_class, .colour = colour, .variant = variant,
                                    .model = model};
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members;
    for (const char kind : {'f', 'p'}) {
        const auto names = protocol::appearance_texture_name(look, kind);
        // A look without a name for this kind is skipped, so the result holds none, one or two
        // members, 'f' before 'p'.
        if (!names) continue;
        members.emplace_back(names->first, named_texture_container(names->second));
    }
    return members;
}

}  // namespace ostwend::support

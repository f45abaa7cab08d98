/*
 * Carries the server's social messages into the field UI and keeps a dungeon's object map in step
 * with its pages. check_field_warp_authority reaches the UI partly through a table of functions,
 * so a caller can supply others than those of field_ui_social_services. apply_dungeon_object_page
 * works apart from the town, on the map it is given.
 */
#include "client/town/town_social.hpp"

#include "client/town/lathrim_town.hpp"
#include "fieldui/commerce/session_commerce.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/server/session_update.hpp"

namespace ostwend::client {

TownSocialServices field_ui_social_services() {
    return TownSocialServices{
        .apply_session_snapshot = [](fieldui::FieldUi& ui, const data::Archive& archive,
                                     const protocol::Identity& identity,
                                     const TownSocialSnapshot& social) -> std::expected<void, std::string> {
            return fieldui::apply_session_snapshot(ui, &archive, identity, social.snapshot);
        },
        .begin_area_server_switch = [](fieldui::FieldUi& ui, std::uint16_t server) {
            fieldui::accept_server_warp(ui, server);
        },
        .begin_field_warp = [](fieldui::FieldUi& ui, const std::array<std::uint8_t, 12>& destination) {
            // Starts at zero because the bytes are ORed in. Bytes 78 56 34 12 become 0x12345678;
            // the cast before the shift keeps a high byte of 0x80 or more out of the sign bit of
            // an int.
            fieldui::KeywordTriple words{};
            for (std::size_t i = 0; i < words.size(); ++i) {
                for (std::size_t b = 0; b < 4; ++b)
                    words[i] |= static_cast<std::uint32_t>(destination[4 * i + b]) << (8 * b);
            }
            fieldui::accept_word_warp(ui, words);
        },
    };
}

std::expected<void, std::string> check_field_warp_authority(TownMode& town, const data::Archive& archive,
                                                            const TownSocialSnapshot& social,
                                                            const TownSocialServices& services) {
    // The identity is dereferenced below, so it has to be present. A snapshot without a warp has
    // no origin to compare.
    if (!town.identity) return std::unexpected(std::string("social snapshot reached an unauthenticated town"));
    if (social.warp && social.warp->origin != town.town_id.value)
        return std::unexpected(std::string("field warp authority named a different origin Zere Dezezu"));
    fieldui::FieldUi& ui = town.ui.field_ui;
    if (auto applied = services.apply_session_snapshot(ui, archive, *town.identity, social); !applied)
        return std::unexpected(std::move(applied.error()));
    // A failure here leaves the session snapshot applied, but neither the switch nor the warp
    // begins.
    if (auto commerce = fieldui::apply_session_commerce(ui, social.snapshot); !commerce)
        return std::unexpected(std::move(commerce.error()));
    if (social.server_switch) services.begin_area_server_switch(ui, *social.server_switch);
    if (social.warp) services.begin_field_warp(ui, social.warp->destination);
    return {};
}

std::expected<void, std::string> apply_dungeon_object_page(DungeonObjectMap& map, const protocol::AreaScene& location,
                                                           bool first_page, bool last_page,
                                                           std::span<const protocol::DungeonObjectEntry> entries) {
    // Finds repeats within this page only; an id from an earlier page simply replaces its entry.
    std::unordered_set<std::uint64_t> page;
    page.reserve(entries.size());
    for (const protocol::DungeonObjectEntry& e : entries) {
        if (!protocol::validate_dungeon_object_entry(e, location) || !page.insert(e.id).second)
            return std::unexpected(std::string("invalid dungeon object map page"));
    }
    // Only the record of seen ids is cleared, so the old objects stay in the map until the last
    // page. With 1, 2 and 3 stored, a first page of 1 and a last page of 3 remove 2.
    if (first_page) map.seen.clear();
    for (const protocol::DungeonObjectEntry& e : entries) {
        map.seen.insert(e.id);
        map.entries.insert_or_assign(e.id, e);
    }
    if (last_page) std::erase_if(map.entries, [&](const auto& item) { return !map.seen.contains(item.first); });
    return {};
}

}  // namespace ostwend::client

#include "client/town/town_social.hpp"

#include "client/town/lathrim_town.hpp"
#include "fieldui/commerce/session_commerce.hpp"
#include "platform/logging.hpp"

#include <mutex>

namespace ostwend::client {

TownSocialServices null_social_services() {
    const auto note = [] {
        static std::once_flag noted;
        std::call_once(noted, [] {
            platform::Logger("ostwend_client::town")
                .info("social snapshots are not applied to the field UI yet: parties, warps and switches wait");
        });
    };
    return TownSocialServices{
        .apply_session_snapshot = [note](fieldui::FieldUi&, const data::Archive&, const protocol::Identity&,
                                         const TownSocialSnapshot&) -> std::expected<void, std::string> {
            note();
            return {};
        },
        .begin_area_server_switch = [note](fieldui::FieldUi&, std::uint16_t) { note(); },
        .begin_field_warp = [note](fieldui::FieldUi&, const std::array<std::uint8_t, 12>&) { note(); },
    };
}

std::expected<void, std::string> check_field_warp_authority(TownMode& town, const data::Archive& archive,
                                                            const TownSocialSnapshot& social,
                                                            const TownSocialServices& services) {
    if (!town.identity) return std::unexpected(std::string("social snapshot reached an unauthenticated town"));
    if (social.warp && social.warp->origin != town.town_id.value)
        return std::unexpected(std::string("field warp authority named a different origin Zere Dezezu"));
    fieldui::FieldUi& ui = town.ui.field_ui;
    if (auto applied = services.apply_session_snapshot(ui, archive, *town.identity, social); !applied)
        return std::unexpected(std::move(applied.error()));
    if (auto commerce = fieldui::apply_session_commerce(ui, social.snapshot); !commerce)
        return std::unexpected(std::move(commerce.error()));
    if (social.server_switch) services.begin_area_server_switch(ui, *social.server_switch);
    if (social.warp) services.begin_field_warp(ui, social.warp->destination);
    return {};
}

std::expected<void, std::string> apply_dungeon_object_page(DungeonObjectMap& map, const protocol::AreaScene& location,
                                                           bool first_page, bool last_page,
                                                           std::span<const protocol::DungeonObjectEntry> entries) {
    std::unordered_set<std::uint64_t> page;
    page.reserve(entries.size());
    for (const protocol::DungeonObjectEntry& e : entries) {
        if (!protocol::validate_dungeon_object_entry(e, location) || !page.insert(e.id).second)
            return std::unexpected(std::string("invalid dungeon object map page"));
    }
    if (first_page) map.seen.clear();
    for (const protocol::DungeonObjectEntry& e : entries) {
        map.seen.insert(e.id);
        map.entries.insert_or_assign(e.id, e);
    }
    if (last_page) std::erase_if(map.entries, [&](const auto& item) { return !map.seen.contains(item.first); });
    return {};
}

}  // namespace ostwend::client

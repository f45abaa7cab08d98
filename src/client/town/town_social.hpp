#pragma once

// The social snapshots the area server sends while the player is in the town (the session snapshot with a field
// warp authority and an area-server switch), and the pages of a dungeon's object map.

#include "protocol/admission/location.hpp"
#include "protocol/admission/session_snapshot.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

namespace ostwend::data {
class Archive;
}
namespace ostwend::fieldui {
struct FieldUi;
}

namespace ostwend::client {

struct TownMode;

struct FieldWarpAuthority {
    std::array<std::uint8_t, 12> destination{};
    std::uint16_t origin = 0;  // the Zere Dezezu the warp leaves from
};

struct TownSocialSnapshot {
    protocol::SessionSnapshot snapshot;
    std::optional<FieldWarpAuthority> warp;
    std::optional<std::uint16_t> server_switch;
};

/// What a social snapshot asks of the field UI.
struct TownSocialServices {
    std::function<std::expected<void, std::string>(fieldui::FieldUi&, const data::Archive&, const protocol::Identity&,
                                                   const TownSocialSnapshot&)>
        apply_session_snapshot;
    std::function<void(fieldui::FieldUi&, std::uint16_t)> begin_area_server_switch;
    std::function<void(fieldui::FieldUi&, const std::array<std::uint8_t, 12>&)> begin_field_warp;
};
/// The field UI's own: the snapshot installed with the archive's portraits, the gate window's server and word
/// departures (the destination's 12 bytes are the three words, low byte first).
TownSocialServices field_ui_social_services();

/// The snapshot's authority is checked first, so a refused one changes nothing; then the snapshot is applied
/// and the switch and the warp begin.
std::expected<void, std::string> check_field_warp_authority(TownMode& town, const data::Archive& archive,
                                                            const TownSocialSnapshot& social,
                                                            const TownSocialServices& services);

struct DungeonObjectMap {
    std::unordered_set<std::uint64_t> seen;
    std::map<std::uint64_t, protocol::DungeonObjectEntry> entries;
};

/// One page of the map; "invalid dungeon object map page", changing nothing, for an entry outside the location or
/// an id repeated within the page.
std::expected<void, std::string> apply_dungeon_object_page(DungeonObjectMap& map, const protocol::AreaScene& location,
                                                           bool first_page, bool last_page,
                                                           std::span<const protocol::DungeonObjectEntry> entries);

}  // namespace ostwend::client

#pragma once

// Records a client mode hands to and takes from its scenes' field UI: HUD scales, the notification feed
// and the inventory preferences.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::fieldui {

/// The seven HUD element scales in the settings' order, each 0.5..1.0 once clamped.
struct HudScales {
    float player_status = 0.5f;
    float enemy_status = 0.5f;
    float minimap = 0.5f;
    float shortcut = 0.5f;
    float menu = 1.0f;
    float large_announcements = 1.0f;
    float interaction_labels = 1.0f;

    bool operator==(const HudScales&) const = default;
};

using CharacterIdentity = std::array<std::uint8_t, 16>;

/// One kept notification: what the feed file stores of it.
struct NotificationEntry {
    std::string name;
    std::uint32_t quantity = 0;
    std::optional<std::uint8_t> keyword_server;

    bool operator==(const NotificationEntry&) const = default;
};

/// A character's notification feed, in the order it was written.
struct NotificationFeed {
    std::vector<NotificationEntry> entries;
    std::uint64_t revision = 0;  // raised by every change during play
    bool has_identity = false;
    CharacterIdentity identity{};

    bool operator==(const NotificationFeed&) const = default;
};

enum class ItemMark : std::uint8_t { Favorite = 0, Junk = 1 };
enum class SortMode : std::uint8_t { Unsorted = 0, ByName = 1, ByType = 2 };

/// A character's item marks and per-tab sort modes (tabs Items, Magic Scrolls, Treasures, Equipment).
struct InventoryPreferences {
    std::uint64_t revision = 0;  // raised by every mark or sort change
    std::map<std::pair<std::uint8_t, std::uint16_t>, ItemMark> marks;  // by (category, id)
    std::array<SortMode, 4> sort_modes{};
    bool valid = false;
    CharacterIdentity identity{};

    bool operator==(const InventoryPreferences&) const = default;
};

}  // namespace ostwend::fieldui

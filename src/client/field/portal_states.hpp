#pragma once

// The field's copy of the magic-circle portals whose state the server keeps: one item per portal with its circle
// and animation, the keys the server has named, and the positioned opening sounds the field frame plays.

#include "client/field/id_set.hpp"
#include "world/field/field_helpers.hpp"
#include "protocol/admission/field_objects.hpp"
#include "world/field/magic_circle.hpp"
#include "world/field/portal_touch.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::protocol {
struct Surface;
struct HolyGround;
struct Dungeon;
}  // namespace ostwend::protocol

namespace ostwend::client {

/// One portal as the server describes it, its fields in record order.
struct PortalRecord {
    // Byte 0 bit 0 set for a dungeon portal. Dungeon: index, floor, room, then a u32 of its identity; surface: a
    // cell byte and the two cell coordinates.
    std::array<std::uint8_t, 8> key{};
    std::array<std::uint8_t, 8> unchecked{};
    std::array<float, 4> position{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 3> words{};
    float word = 0.0f;
    std::array<std::uint8_t, 8> unchecked_tail{};
    std::uint16_t state = 0;  // 0..5, 5 settled
    std::uint16_t parameter = 0;
    std::int16_t end = 0;  // -1 stops the applying of the list
    std::array<std::uint8_t, 10> kept{};
    friend bool operator==(const PortalRecord&, const PortalRecord&) = default;
};

struct PortalItem {
    world::PortalCircle animation;  // animation kind, parameter, bound set and clip cursor
    world::MagicCircle circle;      // what the circle's step and draw read
    PortalRecord record;            // the last record applied
    world::PortalTouch touched;     // whether the character stands on the circle
    std::uint32_t word = 128;
};

struct PortalSound {
    std::uint32_t id = 0;
    std::array<float, 4> position{};
    friend bool operator==(const PortalSound&, const PortalSound&) = default;
};

inline constexpr std::uint8_t PORTAL_SCENE_SURFACE = 0;
inline constexpr std::uint8_t PORTAL_SCENE_DUNGEON = 1;
inline constexpr std::uint8_t PORTAL_SCENE_HOLY_GROUND = 2;

/// The scene word of a state: the area tag byte, then the section or the dungeon index, floor and room.
std::uint32_t portal_scene_word(const protocol::Surface&);
std::uint32_t portal_scene_word(const protocol::HolyGround& section);
std::uint32_t portal_scene_word(const protocol::Dungeon& room);

struct PortalState {
    world::MagicCircleAssets assets;
    std::vector<PortalItem> items;  // sorted by key
    std::vector<PortalSound> sounds;
    std::uint32_t word = 0;
    IdSet seen;  // the keys the server has named
    std::uint32_t scene_word = 0;
    std::vector<std::uint64_t> list_keys;  // kept for the duplicate test of every list
};

inline constexpr std::string_view PORTAL_LIST_REFUSED = "server returned invalid Lathrim surface portal state";

/// The scene's circles with the initial list applied; "Lathrim portal presentation: " and the asset error when
/// the circle scene or one of its two animations is missing, else the list's refusal.
std::expected<PortalState, std::string> new_portal_state(const data::Archive& archive, std::uint32_t scene_word,
                                                         std::span<const PortalRecord> records);

/// The state over assets already loaded, checked for both circle animations as `new_portal_state` does.
std::expected<PortalState, std::string> new_portal_state(world::MagicCircleAssets assets, std::uint32_t scene_word,
                                                         std::span<const PortalRecord> records);

/// The status report's notice of a portal the character stepped onto: its key with byte 0 reduced to the
/// dungeon bit, so that no key reads as the empty notice (byte 0 = 2).
std::array<std::uint8_t, 8> portal_notice(const PortalRecord& record);

/// The report's map point of a notice: a surface portal's cell, or a dungeon portal's room with the u32 of its
/// identity; none for the empty notice.
std::optional<protocol::ObjectPlace> notice_map_point(const std::array<std::uint8_t, 8>& notice);

/// Applies one page's list; a refused list changes nothing and gives `PORTAL_LIST_REFUSED`.
std::expected<void, std::string> update_portal_states(PortalState& state, bool reset, bool complete,
                                                      std::span<const PortalRecord> records);

}  // namespace ostwend::client

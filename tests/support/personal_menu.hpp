#pragma once

// A field UI holding the game's root menu entries, for the personal menu's tests.

#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/social/card_view.hpp"
#include "fieldui/state/field_ui.hpp"
#include "protocol/identity/member_code.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostwend::support {

/// The game's root menu data: the child ids in their order.
inline constexpr std::array<std::uint16_t, 10> GAME_ROOT_CHILD_IDS{4, 5, 6, 7, 11, 63, 8, 9, 10, 14};

inline std::vector<fieldui::RootMenuRecord> game_root_menu() {
    std::vector<fieldui::RootMenuRecord> root;
    for (const std::uint16_t id : GAME_ROOT_CHILD_IDS) {
        root.push_back({.reference = 0x5F8370u, .child_id = id, .kind = fieldui::child_entry_kind(id), .flag = 0});
    }
    return root;
}

/// A field UI of a town (or a field) with the root menu and no window open.
inline fieldui::FieldUi menu_field_ui(bool in_field = false) {
    fieldui::FieldUi ui;
    ui.root_menu = game_root_menu();
    ui.in_field = in_field ? 1 : 0;
    return ui;
}

/// A player id whose every byte is `n`.
inline fieldui::PlayerId player_id(std::uint8_t n) {
    fieldui::PlayerId id;
    id.fill(n);
    return id;
}

inline fieldui::MemberAddress address(std::string name, std::uint8_t n, std::uint8_t online = 1,
                                      std::uint8_t favourite = 0) {
    return {.name = std::move(name), .player_id = player_id(n), .member_code = {}, .online = online,
            .favourite = favourite};
}

/// Six made-up class names in the release's order.
inline std::array<std::string, 6> synthetic_class_names() {
    return {"Blade", "Guard", "Ranger", "Mystic", "Sage", "Bard"};
}

/// An address with a whole Card: status 40/50 and 7/9, class `n` mod 6, level -3, 12 treasures, the member code
/// 0123-4567-8 and the description.
inline fieldui::MemberAddress carded_address(std::string name, std::uint8_t n, std::uint8_t online,
                                             std::uint8_t favourite, std::string_view about) {
    fieldui::MemberAddress a = address(std::move(name), n, online, favourite);
    a.member_code = *protocol::parse_member_code("0123-4567-8");
    a.card = {.status = {40, 50, 7, 9},
              .appearance = {static_cast<std::uint8_t>(n % 6), 0, 0, 0},
              .treasures = 12,
              .level = -3,
              .description = fieldui::card_description_from_text(about)};
    return a;
}

/// A book of `count` carded addresses, every fifth a favourite and every third offline.
inline std::vector<fieldui::MemberAddress> carded_book(std::size_t count) {
    std::vector<fieldui::MemberAddress> book;
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::uint8_t>(i);
        book.push_back(carded_address("Member" + std::to_string(i), n, i % 3 == 0 ? 0 : 1, i % 5 == 0 ? 1 : 0,
                                      "Looking for a party in the north fields."));
    }
    return book;
}

}  // namespace ostwend::support

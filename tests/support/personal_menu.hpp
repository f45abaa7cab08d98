#pragma once

// A field UI holding the game's root menu entries, for the personal menu's tests.

#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/state/field_ui.hpp"

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace ostwend::support

#pragma once

// Character inventories over the synthetic inventory catalogue; header only, because the support library does
// not link the field UI.

#include "fieldui/items/inventory_rows.hpp"

#include <cstdint>

namespace ostwend::support {

/// A full character: 40 bag kinds (30 that count and 10 key items), 99 stored kinds, 5 worn pieces and 64
/// skills, for class `class_index`'s own weapons.
inline fieldui::CharacterInventory full_character_inventory(std::uint8_t class_index = 1) {
    fieldui::CharacterInventory c;
    c.stamp = 0x0102030405060708u;
    c.identity.fill(0x5A);
    std::uint8_t slot = 0;
    for (std::uint16_t id = 0; id < 20; ++id) {
        c.bag.push_back({.id = id, .category = static_cast<std::uint8_t>(10 + id % 4), .slot = slot++, .quantity = 3});
    }
    for (std::uint16_t id = 0; id < 10; ++id) {
        const auto category = static_cast<std::uint8_t>(id < 5 ? class_index : 6 + id % 4);
        c.bag.push_back({.id = static_cast<std::uint16_t>(id + 5), .category = category, .slot = slot++, .quantity = 1});
    }
    for (std::uint16_t id = 40; id < 50; ++id) {
        c.bag.push_back({.id = id, .category = 14, .slot = static_cast<std::uint8_t>(id), .quantity = 1});
    }
    for (std::uint16_t n = 0; n < 99; ++n) {
        c.storage.push_back({.id = static_cast<std::uint16_t>(n % 30 > 25 ? n % 20 : n % 30),
                             .category = static_cast<std::uint8_t>(n % 30 > 25 ? n % 10 : 10 + n / 30),
                             .slot = static_cast<std::uint8_t>(n),
                             .quantity = static_cast<std::uint8_t>(1 + n % 99)});
    }
    c.worn = {{.id = 1, .category = class_index, .slot = 4}, {.id = 2, .category = 6, .slot = 0},
              {.id = 3, .category = 7, .slot = 1},           {.id = 4, .category = 8, .slot = 2},
              {.id = 5, .category = 9, .slot = 3}};
    for (std::uint16_t id = 0; id < 64; ++id) c.skills.push_back(static_cast<std::uint16_t>(id * 3));
    return c;
}

}  // namespace ostwend::support

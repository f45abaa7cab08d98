#pragma once

// The UI evidence: the 100-byte record in which the personal-menu check hands over the root menu it confirmed, and
// the root menu layout read back from it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostwend::gen {

inline constexpr std::size_t UI_EVIDENCE_SIZE = 100;
inline constexpr std::uint32_t UI_EVIDENCE_MAGIC = 0x49554D4C;  // "LMUI"
inline constexpr std::uint16_t UI_EVIDENCE_VERSION = 1;
inline constexpr std::uint32_t ROOT_TITLE_POINTER = 0x5F8348;
inline constexpr std::uint32_t ROOT_DATA_POINTER = 0x4BB190;
inline constexpr std::uint8_t ROOT_DISPLAY = 7;
inline constexpr std::uint8_t ROOT_WIDTH = 9;
inline constexpr std::size_t ROOT_ROW_COUNT = 10;
inline constexpr std::array<std::uint16_t, ROOT_ROW_COUNT> ROOT_MENU_IDS{4, 5, 6, 7, 11, 63, 8, 9, 10, 14};
inline constexpr std::array<std::uint32_t, ROOT_ROW_COUNT> ROOT_SOURCE_POINTERS{
    0x5F8370, 0x5F8378, 0x5F8388, 0x5F8398, 0x5F83E8, 0x5F85C0, 0x5F83A8, 0x5F83B8, 0x5F83C8, 0x5F8420};
inline constexpr std::size_t PAGE_LAYOUT_WORDS = 138;

using UiEvidence = std::vector<std::uint8_t>;

/// The evidence of an accepted disc: the same bytes for every such disc.
UiEvidence build_ui_evidence();

struct MenuRow {
    std::uint32_t source_pointer = 0;
    std::uint16_t menu_id = 0;
    std::uint8_t entry = 0;  // the personal menu's entry index
    std::uint8_t kind = 0;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

struct MenuLayout {
    std::vector<MenuRow> rows;
    std::uint32_t title_pointer = 0;
    std::uint32_t data_pointer = 0;
    std::array<std::uint16_t, PAGE_LAYOUT_WORDS> page_layout{};  // the personal-menu page layout block
    std::uint8_t display = 0;
    std::uint8_t width = 0;
    friend bool operator==(const MenuLayout&, const MenuLayout&) = default;
};

struct RootMenuEntry {
    std::uint8_t entry = 0;
    std::uint8_t kind = 0;
    friend bool operator==(const RootMenuEntry&, const RootMenuEntry&) = default;
};

/// The personal-menu block of 138 little-endian words (276 bytes) the client carries for its page layouts.
extern const std::array<std::uint16_t, PAGE_LAYOUT_WORDS> PAGE_LAYOUT_BLOCK;

/// The personal-menu entry and kind a game menu id opens, or none.
std::optional<RootMenuEntry> root_menu_entry(std::uint16_t menu_id);

/// The root menu layout of an evidence record, checked again; fails with "Lathrim UI evidence has a bad magic",
/// "... version {} is unsupported", the root pointer and shape messages, "Lathrim UI evidence is {} bytes, expected
/// 100", the row messages, or a field reader's text.
std::expected<MenuLayout, std::string> read_ui_evidence(std::span<const std::uint8_t> evidence);

}  // namespace ostwend::gen

/*
 * Writes the root menu's known values into a fixed-size little-endian block and reads such a block
 * back into a MenuLayout. build_ui_evidence and read_ui_evidence share one set of offsets: a
 * header in bytes 0 to 18, then 8 bytes per row from byte 20. A change to an offset or field has
 * to be made in both. The reader compares the header and row ids with the same constants the
 * writer uses, then maps each id to its menu entry through root_menu_entry.
 */
#include "gen/ui_evidence.hpp"

#include "data/core/byte_read.hpp"
#include "gen/disc_files.hpp"

#include <fmt/format.h>

namespace ostwend::gen {
namespace {

struct RootMenuIdEntry {
    std::uint16_t menu_id = 0;
    RootMenuEntry entry;
};

// Game menu id -> personal-menu entry and kind; the root ids, then the rows of the Party, Card and Member Address
// lists.
constexpr RootMenuIdEntry ROOT_MENU_ID_TABLE[] = {
    {4, {2, 1}},   {5, {3, 1}},   {6, {4, 1}},   {7, {5, 1}},   {8, {8, 1}},   {9, {10, 0}},  {10, {11, 1}},
    {11, {6, 1}},  {12, {12, 0}}, {14, {24, 1}}, {63, {7, 1}},  {68, {13, 1}}, {69, {16, 1}}, {70, {17, 1}},
    {87, {9, 1}},  {92, {19, 1}}, {93, {20, 1}}, {94, {22, 1}}, {95, {23, 1}},
};

// Stores the low byte first whatever the host's byte order. It overwrites in place and does not
// grow the block, so at + 1 must already lie inside it.
void put_evidence_u16(UiEvidence& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, so 0x12345678 is stored as 78 56 34 12.
void put_evidence_u32(UiEvidence& out, std::size_t at, std::uint32_t v) {
    put_evidence_u16(out, at, static_cast<std::uint16_t>(v));
    put_evidence_u16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Turns an AssetError into text so that the reader's checks all share one error type.
template <typename T>
std::expected<T, std::string> evidence_field(std::expected<T, data::AssetError>&& read) {
    if (!read) return std::unexpected(asset_error_text(std::move(read.error())));
    return *read;
}

}  // namespace

// Initialised at compile time, so it can be used during static initialisation. The reader copies
// it into each layout; its values are not part of the evidence block.
constinit const std::array<std::uint16_t, PAGE_LAYOUT_WORDS> PAGE_LAYOUT_BLOCK{
    39,  96,  39,  53,  221, 112, 20,  2064, 39,  96,  39,  67,  235, 112, 20,  2064, 40,  56,  10,  0,
    24,  200, 4,   24,  224, 13,  488, 200,  6,   488, 224, 12,  50,  36,  50,  56,   50,  92,  230, 36,
    358, 36,  326, 44,  438, 44,  230, 202,  40,  276, 39,  22,  40,  64,  112, 19,   214, 38,  10,  46,
    266, 28,  46,  74,  10,  228, 188, 15,   126, 54,  17,  220, 4125, 10, 0,   18,   17,  10,  38,  58,
    138, 166, 186, 270, 280, 360, 370, 3075, 46,  217, 28,  228, 139, 15,  39,  58,   40,  66,  90,  214,
    70,  6,   3101, 39, 6,   50,  168, 230,  36,  230, 202, 40,  276, 39,  22,  214,  38,  10,  46,  266,
    28,  46,  156, 10,  228, 188, 15,  42,   94,  94,  17,  50,  66,  186, 17,  54,   220, 4125,
};

// Takes no input, so the block depends only on the constants. Bytes that no call writes, such as
// 6, 7 and 19, keep the zero from the initial fill.
UiEvidence build_ui_evidence() {
    UiEvidence out(UI_EVIDENCE_SIZE, 0);
    put_evidence_u32(out, 0, UI_EVIDENCE_MAGIC);
    put_evidence_u16(out, 4, UI_EVIDENCE_VERSION);
    put_evidence_u32(out, 8, ROOT_TITLE_POINTER);
    put_evidence_u32(out, 12, ROOT_DATA_POINTER);
    out[16] = ROOT_DISPLAY;
    out[17] = ROOT_WIDTH;
    out[18] = static_cast<std::uint8_t>(ROOT_ROW_COUNT);
    for (std::size_t k = 0; k < ROOT_ROW_COUNT; ++k) {
        // Row 0 has its id at 20 and its pointer at 24, row 1 at 28 and 32. The two bytes after
        // each id stay zero.
        put_evidence_u16(out, 20 + 8 * k, ROOT_MENU_IDS[k]);
        put_evidence_u32(out, 24 + 8 * k, ROOT_SOURCE_POINTERS[k]);
    }
    return out;
}

// Menu ids have gaps, so they are searched for rather than used as an index: id 63 gives {7, 1},
// while id 13 gives nullopt.
std::optional<RootMenuEntry> root_menu_entry(std::uint16_t menu_id) {
    for (const RootMenuIdEntry& e : ROOT_MENU_ID_TABLE)
        if (e.menu_id == menu_id) return e.entry;
    return std::nullopt;
}

// Checks run from magic and version through pointers and shape to the total size, so the message
// names the first thing that differs. Header fields use the reads that return an error, because
// the size is not yet known to be right.
std::expected<MenuLayout, std::string> read_ui_evidence(std::span<const std::uint8_t> evidence) {
    if (evidence.size() < 4 || data::load_le_u32(evidence, 0) != UI_EVIDENCE_MAGIC)
        return std::unexpected(std::string("Lathrim UI evidence has a bad magic"));
    const auto version = evidence_field(data::read_le_u16_at(evidence, 4));
    if (!version) return std::unexpected(version.error());
    if (*version != UI_EVIDENCE_VERSION)
        return std::unexpected(fmt::format("Lathrim UI evidence version {} is unsupported", *version));
    const auto title = evidence_field(data::read_le_u32_at(evidence, 8));
    if (!title) return std::unexpected(title.error());
    const auto data_pointer = evidence_field(data::read_le_u32_at(evidence, 12));
    if (!data_pointer) return std::unexpected(data_pointer.error());
    const auto display = evidence_field(data::read_u8_at(evidence, 16));
    if (!display) return std::unexpected(display.error());
    const auto width = evidence_field(data::read_u8_at(evidence, 17));
    if (!width) return std::unexpected(width.error());
    const auto count = evidence_field(data::read_u8_at(evidence, 18));
    if (!count) return std::unexpected(count.error());
    if (*title != ROOT_TITLE_POINTER || *data_pointer != ROOT_DATA_POINTER)
        return std::unexpected(
            fmt::format("Lathrim root pointers changed: title {:#010x}, data {:#010x}", *title, *data_pointer));
    // Fixing the count here lets the row loop run to ROOT_ROW_COUNT instead of a number taken from
    // the input.
    if (*display != ROOT_DISPLAY || *width != ROOT_WIDTH || *count != ROOT_ROW_COUNT)
        return std::unexpected(fmt::format("Lathrim root shape changed: display={}, width={}, count={}", *display,
                                           *width, *count));
    // Must stay ahead of the row loop, whose plain loads return no error to test.
    if (evidence.size() != UI_EVIDENCE_SIZE)
        return std::unexpected(
            fmt::format("Lathrim UI evidence is {} bytes, expected {}", evidence.size(), UI_EVIDENCE_SIZE));
    MenuLayout layout;
    layout.title_pointer = *title;
    layout.data_pointer = *data_pointer;
    layout.page_layout = PAGE_LAYOUT_BLOCK;
    layout.display = ROOT_DISPLAY;
    layout.width = ROOT_WIDTH;
    for (std::size_t k = 0; k < ROOT_ROW_COUNT; ++k) {
        const std::uint16_t id = data::load_le_u16(evidence, 20 + 8 * k);
        const std::uint32_t source = data::load_le_u32(evidence, 24 + 8 * k);
        if (id != ROOT_MENU_IDS[k])
            return std::unexpected(fmt::format("Lathrim root row {} is ID {}, expected {}", k, id, ROOT_MENU_IDS[k]));
        const auto entry = root_menu_entry(id);
        // A root id needs a line in ROOT_MENU_ID_TABLE as well as a place in ROOT_MENU_IDS; with
        // only the latter, reading stops here.
        if (!entry) return std::unexpected(fmt::format("Lathrim root row {} has unknown ID {}", k, id));
        layout.rows.push_back(MenuRow{.source_pointer = source, .menu_id = id, .entry = entry->entry, .kind = entry->kind});
    }
    return layout;
}

}  // namespace ostwend::gen

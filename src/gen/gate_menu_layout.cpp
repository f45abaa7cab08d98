/*
 * Reads the Gate menu from the offline overlay and accepts it only when code and data both match
 * the constants here. extract_gate_menu_layout opens the overlay, compares the instruction words,
 * then follows the records from the Gate element to its menu data and on to each row's element.
 * The first mismatch or failed read ends the extraction with its message, so a returned layout has
 * exactly five rows.
 */
#include "gen/gate_menu_layout.hpp"

#include "data/core/byte_read.hpp"
#include "gen/main_program.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>

namespace ostwend::gen {
namespace {

// The Gate interaction and menu dispatch, the mode-6 list window, the Gate and New Keyword controllers and the New
// Keyword windows.
constexpr CodeCheck GATE_WINDOW_CHECKS[] = {
    {"Gate interaction type test", 0x5A2864, 0x32622000},
    {"Gate menu dispatch", 0x5A2870, 0x2404001C},
    {"offline menu renderer", 0x5A7100, 0x27BDFD60},
    {"mode-6 window x", 0x5A74DC, 0x24050027},
    {"mode-6 window y", 0x5A74E4, 0x24060072},
    {"mode-6 label y", 0x5A74EC, 0x24110082},
    {"mode-6 label x inset", 0x5A7730, 0x2652000E},
    {"mode-6 label y inset", 0x5A7734, 0x26310010},
    {"mode-6 cursor x inset", 0x5A77E8, 0x2643FFF2},
    {"mode-6 cursor flags", 0x5A7814, 0x24080003},
    {"offline Gate controller", 0x5D6A10, 0x27BDFF90},
    {"New Keyword controller", 0x5D7980, 0x27BDFEE0},
    {"New Keyword list refresh", 0x5D88A0, 0x27BDFEC0},
    {"New Keyword display", 0x5D8C80, 0x27BDFF00},
    {"New Keyword address window x", 0x5D8CE0, 0x24050027},
    {"New Keyword address window y", 0x5D8CE8, 0x24060020},
    {"New Keyword address width", 0x5D8CF0, 0x2405001D},
    {"New Keyword address rows", 0x5D8CF4, 0x24060003},
    {"New Keyword list window x", 0x5D8D20, 0x24050027},
    {"New Keyword list window y", 0x5D8D28, 0x24060090},
    {"New Keyword final width", 0x5D8EE8, 0x24050008},
    {"New Keyword final rows", 0x5D8EEC, 0x24060002},
    {"New Keyword information window x", 0x5D9010, 0x24050027},
    {"New Keyword information window y", 0x5D9018, 0x240600E0},
    {"New Keyword information width", 0x5D9020, 0x24050008},
    {"New Keyword information rows", 0x5D9024, 0x24060005},
    {"New Keyword Battle Level x", 0x5D90DC, 0x2405005F},
    {"New Keyword Battle Level y", 0x5D90E4, 0x24060104},
    {"New Keyword Battle Level digit count", 0x5D91EC, 0x24060002},
    {"New Keyword attribute icon width", 0x5D9208, 0x2405000E},
    {"New Keyword attribute icon height", 0x5D9210, 0x24060010},
    {"New Keyword attribute icon x", 0x5D9248, 0x2405005F},
    {"New Keyword attribute icon y", 0x5D9250, 0x24060140},
    {"New Keyword status window x", 0x5D9270, 0x240500CE},
    {"New Keyword status window y", 0x5D9278, 0x24060090},
    {"New Keyword status width", 0x5D9284, 0x24050011},
    {"New Keyword status rows", 0x5D9288, 0x24060009},
};

constexpr std::uint32_t GATE_ELEMENT_TABLE = 0x68FF70;  // 12 bytes per menu id
// The table's base plus 12 * 28, or 0x150 bytes.
constexpr std::uint32_t GATE_ELEMENT = 0x6900C0;        // element 28
constexpr std::uint32_t GATE_MENU_DATA = 0x68FE40;
// Display is at byte 0, width at 2, the row count at 4 and the ids from 6 on, two bytes each; five
// ids end exactly at byte 16.
constexpr std::size_t GATE_MENU_DATA_SIZE = 16;
constexpr std::size_t GATE_ROW_COUNT = 5;
constexpr std::uint8_t GATE_DISPLAY = 6;
constexpr std::uint8_t GATE_WIDTH = 9;
// In row order, since the comparison with the overlay's ids is position by position.
constexpr std::array<std::uint16_t, GATE_ROW_COUNT> GATE_MENU_IDS{57, 58, 59, 60, 61};
constexpr std::uint32_t GATE_FIRST_SOURCE = 0x6DAC40;  // the rows' sources follow 16 bytes apart

}  // namespace

std::expected<void, std::string> run_offline_code_checks(const OfflineOverlayView& view, std::span<const CodeCheck> checks) {
    // run_code_checks does the comparing and stops at the first failure; the lambda only supplies
    // the word found at each address. Its own errors pass through unchanged, without the "Lathrim
    // offline" prefix being added again.
    return run_code_checks(checks, "Lathrim offline", [&](const CodeCheck& check) -> std::expected<std::uint32_t, std::string> {
        // Only instruction reads can name an address below the overlay; record reads report it as outside.
        if (check.address < OFFLINE_OVERLAY_BASE)
            return std::unexpected(
                fmt::format("Lathrim offline {} address {:#010x} is below the overlay", check.label, check.address));
        // The check's label goes along so that a failed read names the row it was for.
        auto word = read_offline_overlay_slice(view, check.address, 4, check.label);
        if (!word) return std::unexpected(std::move(word.error()));
        return data::load_le_u32(*word, 0);
    });
}

std::expected<GateMenuLayout, std::string> extract_gate_menu_layout(const data::DiscImage& disc,
                                                                    const data::DiscRevision& revision) {
    auto view = open_offline_overlay(disc, revision);
    if (!view) return std::unexpected(std::move(view.error()));
    // Comes before any record is read, so the records are interpreted only when the window code is
    // the expected one.
    auto code = run_offline_code_checks(*view, GATE_WINDOW_CHECKS);
    if (!code) return std::unexpected(std::move(code.error()));
    auto element = read_offline_overlay_slice(*view, GATE_ELEMENT, 12, "Gate element");
    if (!element) return std::unexpected(std::move(element.error()));
    // The element's third word points to the menu data. It must equal the constant, because the
    // read below uses the constant's address.
    const std::uint32_t data_pointer = data::load_le_u32(*element, 8);
    if (data_pointer != GATE_MENU_DATA)
        return std::unexpected(fmt::format("Lathrim offline Gate data pointer is {:#010x}, expected {:#010x}", data_pointer,
                                           GATE_MENU_DATA));
    auto menu = read_offline_overlay_slice(*view, GATE_MENU_DATA, GATE_MENU_DATA_SIZE, "Gate menu data");
    if (!menu) return std::unexpected(std::move(menu.error()));
    const std::uint8_t display = (*menu)[0], width = (*menu)[2];
    // A count above five claims more ids than the record holds: a changed shape, shown with the ids it does hold.
    const std::size_t count = std::min<std::size_t>(data::load_le_u16(*menu, 4), GATE_ROW_COUNT);
    std::vector<std::uint16_t> ids;
    // The clamped count keeps the last read, at 6 + 2 * 4 = 14, inside the 16 bytes.
    for (std::size_t k = 0; k < count; ++k) ids.push_back(data::load_le_u16(*menu, 6 + 2 * k));
    // Tests the stored count again, not the clamped one: a count of 7 followed by the five right
    // ids would otherwise pass. A smaller count fails as well.
    const bool same_ids = data::load_le_u16(*menu, 4) == GATE_ROW_COUNT && std::ranges::equal(ids, GATE_MENU_IDS);
    if (display != GATE_DISPLAY || width != GATE_WIDTH || !same_ids)
        return std::unexpected(fmt::format("Lathrim offline Gate shape changed: display={}, width={}, ids={}", display,
                                           width, ids));
    GateMenuLayout layout;
    layout.element_address = GATE_ELEMENT;
    layout.data_address = GATE_MENU_DATA;
    layout.display = display;
    layout.width = width;
    // The shape test has passed, so ids holds exactly GATE_ROW_COUNT entries and the index stays
    // in range.
    for (std::size_t k = 0; k < GATE_ROW_COUNT; ++k) {
        const std::uint16_t id = ids[k];
        const auto expected = static_cast<std::uint32_t>(GATE_FIRST_SOURCE + 16 * k);
        // Each id selects its own 12-byte element: 57 gives 0x68FF70 + 684 = 0x69021C.
        auto row = read_offline_overlay_slice(*view, GATE_ELEMENT_TABLE + 12u * id, 12, "Gate row");
        if (!row) return std::unexpected(std::move(row.error()));
        // The source pointer is the element's first word, unlike the data pointer at byte 8. Row 2
        // has to point to 0x6DAC40 + 32 = 0x6DAC60.
        const std::uint32_t source = data::load_le_u32(*row, 0);
        if (source != expected)
            return std::unexpected(fmt::format(
                "Lathrim offline Gate row {} (ID {}) source pointer is {:#010x}, expected {:#010x}", k, id, source, expected));
        layout.rows.push_back(GateRow{.source_pointer = expected, .menu_id = id, .row = static_cast<std::uint8_t>(k)});
    }
    return layout;
}

}  // namespace ostwend::gen

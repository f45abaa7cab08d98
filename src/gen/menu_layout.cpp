/*
 * Compares instruction words and data records at fixed addresses in the main program with values
 * built in here, and returns the UI evidence only when all of them match. The instruction tables
 * go through run_menu_checks, while the check_ functions cover structured data such as colours,
 * menu records and a jump table. extract_menu_layout runs both kinds as one ordered list and stops
 * at the first failure. Program reads go through read_main_program_labelled, so an address that no
 * segment covers is an error with a label, not a mismatch. No bytes read here are passed to
 * build_ui_evidence; they only decide whether it is called.
 */
#include "gen/menu_layout.hpp"
#include "gen/menu_layout_checks.hpp"

#include "data/core/byte_read.hpp"
#include "gen/code_checks.hpp"
#include "gen/main_program.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <vector>

namespace ostwend::gen {
namespace {

// Menu display routines: the mode-7 list window, the root labels, the list selector, the panels' fades.
constexpr CodeCheck MENU_DISPLAY_CHECKS[] = {
    {"menu display prologue", 0x230750, 0x27BDFD70},
    {"opening alpha step", 0x230924, 0x24420018},
    {"maximum alpha", 0x230930, 0x28420080},
    {"closing alpha step", 0x230998, 0x2442FFE4},
    {"mode-7 window x", 0x230A3C, 0x24050027},
    {"mode-7 window y", 0x230A44, 0x24060060},
    {"mode-7 row x", 0x230A48, 0x24120035},
    {"mode-7 row y", 0x230A50, 0x24110070},
    {"mode-7 DispSquare call", 0x230A88, 0x0C069CA8},
    {"mode-7 cursor flags", 0x230E64, 0x24080003},
    {"mode-7 DispSelectCursol call", 0x230E6C, 0x0C0695EC},
    {"disabled-label colour call", 0x230E90, 0x0C056EC4},
    {"enabled-label colour index", 0x230EA4, 0x24050007},
    {"first root-label texture-height exponent", 0x22FD98, 0x24050003},
    {"first root-label owner constructor", 0x22FD9C, 0x0C059914},
    {"first root-label packet count", 0x22FDA0, 0x24060018},
    {"second root-label texture-height exponent", 0x22FDC4, 0x24050003},
    {"second root-label owner constructor", 0x22FDC8, 0x0C059914},
    {"second root-label packet count", 0x22FDCC, 0x24060018},
    {"list selector prologue", 0x2386F0, 0x27BDFFE0},
    {"up-wrap row count", 0x238758, 0x85020016},
    {"down-wrap to zero", 0x2387AC, 0xA500000A},
    {"menu opening status", 0x23796C, 0xA483000A},
    {"player panel closing status", 0x237974, 0xA622000C},
    {"player panel display status", 0x232E28, 0x8684000C},
    {"player panel opening alpha step", 0x232E68, 0x24420018},
    {"player panel closing alpha step", 0x232E98, 0x2442FFE4},
    {"player panel reopening status", 0x237F70, 0xA604000C},
    {"player panel reopening alpha seed", 0x237F74, 0xAE030044},
    {"map display status", 0x230F34, 0x86840010},
    {"map opening alpha step", 0x230F74, 0x2442000F},
    {"map closing alpha step", 0x230FA4, 0x2442FFE4},
};

// The Card controllers and the Card packet family and opcodes.
constexpr CodeCheck CARD_CHECKS[] = {
    {"Give Card controller prologue", 0x23AF10, 0x27BDFF20},
    {"Edit Card controller prologue", 0x23B660, 0x27BDFFB0},
    {"Card packet family", 0x21ACB8, 0x24057015},
    {"Card send opcode", 0x21ACC4, 0x240501D3},
    {"Card receive dispatch opcode", 0x221378, 0x240301D3},
    {"Card receive prologue", 0x21E6C0, 0x27BDFF60},
};

// Personal page routines and pad masks (0x1000 up, 0x2000 right, 0x4000 down, 0x8000 left).
constexpr CodeCheck PERSONAL_PAGE_CHECKS[] = {
    {"Personal dispatcher prologue", 0x2347D0, 0x27BDFFF0},
    {"Skills renderer prologue", 0x23E800, 0x27BDFE50},
    {"Items renderer prologue", 0x23F8C0, 0x27BDFEC0},
    {"Status renderer prologue", 0x246030, 0x27BDFE20},
    {"Equipment selection controller prologue", 0x246690, 0x27BDFC80},
    {"Equipment equipped-row Right input", 0x246AD8, 0x30832000},
    {"Equipment equipped-row Down input", 0x246AE0, 0x30834000},
    {"Equipment preview-grid Right input", 0x246C3C, 0x30E32000},
    {"Equipment preview-grid Left input", 0x246C44, 0x30E38000},
    {"Equipment preview-grid Up input", 0x246CD0, 0x30E31000},
    {"Equipment preview-grid Down input", 0x246CD8, 0x30E34000},
    {"Equipment renderer prologue", 0x247A80, 0x27BDFC70},
    {"Equipment detail controller prologue", 0x248950, 0x27BDFF90},
    {"Equipment detail item-row Right input", 0x2489DC, 0x30622000},
    {"Equipment detail item-row Down input", 0x2489E4, 0x30624000},
    {"Equipment detail grid Right input", 0x248A44, 0x30822000},
    {"Equipment detail grid Left input", 0x248A4C, 0x30828000},
    {"Equipment detail grid Up input", 0x248AC0, 0x30821000},
    {"Equipment detail grid Down input", 0x248AC8, 0x30824000},
    {"Equipment detail renderer prologue", 0x2490F0, 0x27BDFE50},
    {"Equipment detail cursor column load", 0x2493F4, 0x86630018},
    {"Equipment detail cursor row load", 0x249400, 0x8662001A},
    {"Equipment preview pages renderer prologue", 0x236DB0, 0x27BDFF60},
    {"Equipment preview L2 button", 0x236F70, 0x24050005},
    {"Equipment preview R2 button", 0x236FBC, 0x24050007},
    {"item icon category bound", 0x17EA70, 0x2C81000F},
};

// Each expected word is a whole MIPS instruction with the layout number in its low 16 bits. Window
// x is 0x24050027, which loads the integer 0x27 = 39. Where the game uses floats, the immediate is
// the upper half of the float: 0x3C02421C loads 0x421C0000, which is 39.0. A changed register
// fails the check as much as a changed number does. The row y entry, 0x249200BA, adds 186 to a
// register instead of loading a constant.
constexpr CodeCheck STATUS_PAGE_CHECKS[] = {
    {"Status window x", 0x2460A4, 0x24050027},
    {"Status window y", 0x2460AC, 0x24060016},
    {"Status window width", 0x2460B4, 0x2405001D},
    {"Status window height", 0x2460B8, 0x24060010},
    {"Status vertical rule x", 0x2460C8, 0x240500D6},
    {"Status vertical rule y", 0x2460D0, 0x24060026},
    {"Status face-panel x 39", 0x2461B0, 0x3C02421C},
    {"Status face-panel y 6", 0x2461C4, 0x3C0240C0},
    {"Status identity owner x 40", 0x246238, 0x3C034220},
    {"Status identity owner y 86", 0x24623C, 0x3C0242AC},
    {"Status Equipment heading x", 0x246288, 0x24050032},
    {"Status Equipment heading y", 0x246290, 0x240600A8},
    {"Status equipped cursor x 40", 0x24652C, 0x24130028},
    {"Status equipped cursor width", 0x246534, 0x2414000A},
    {"Status equipped cursor row y 186", 0x24653C, 0x249200BA},
    {"Status Lathrim cursor primitive", 0x246654, 0x0C0695EC},
};

// Integer and float coordinates are mixed here as well, so equal positions can look different: the
// equipped cursor y is 0x4260, the upper half of 56.0, while the item label and icon y are 0x38,
// also 56. These three entries describe one row and have to stay in agreement. The owner positions
// are floats too, for example 0x435C for 220.0 and 0x438A for 276.0.
constexpr CodeCheck EQUIPMENT_PAGE_CHECKS[] = {
    {"Equipment window x", 0x247C2C, 0x24050027},
    {"Equipment window y", 0x247C34, 0x24060016},
    {"Equipment window width", 0x247C3C, 0x2405001D},
    {"Equipment window height", 0x247C40, 0x24060010},
    {"Equipment heading x", 0x247D0C, 0x24050032},
    {"Equipment heading y", 0x247D14, 0x24060024},
    {"Available heading x", 0x247D3C, 0x24050032},
    {"Available heading y", 0x247D44, 0x2406005C},
    {"Equipped cursor x 40", 0x247D88, 0x3C024220},
    {"Equipped cursor y 56", 0x247D8C, 0x3C054260},
    {"Equipped cursor width", 0x247DAC, 0x2405000A},
    {"Equipped item-label x", 0x247DC4, 0x24050040},
    {"Equipped item-label y", 0x247DCC, 0x24060038},
    {"Equipped item-icon x", 0x247E08, 0x24050032},
    {"Equipped item-icon y", 0x247E10, 0x24060038},
    {"Preview owner x 220", 0x248054, 0x3C03435C},
    {"Preview owner y 36", 0x248058, 0x3C024210},
    {"Effects owner x 220", 0x24808C, 0x3C02435C},
    {"Effects owner y 202", 0x248094, 0x3C02434A},
    {"Parameters owner x 40", 0x2480A4, 0x3C034220},
    {"Parameters owner y 276", 0x2480A8, 0x3C02438A},
};

// Equipment detail layout; the comparison colours are indexes into the sprite colour table.
constexpr CodeCheck EQUIPMENT_DETAIL_CHECKS[] = {
    {"Equipment detail window x", 0x249144, 0x24050027},
    {"Equipment detail window y", 0x24914C, 0x2406003A},
    {"Equipment detail window width", 0x249154, 0x2405001D},
    {"Equipment detail window height", 0x249158, 0x2406000C},
    {"Equipment detail vertical rule x", 0x249168, 0x240500D6},
    {"Equipment detail vertical rule y", 0x249170, 0x24060046},
    {"Equipment detail vertical rule cells", 0x24917C, 0x24050006},
    {"Equipment detail lower rule x", 0x249184, 0x2405002E},
    {"Equipment detail lower rule y", 0x24918C, 0x240600D9},
    {"Equipment detail lower rule cells", 0x249198, 0x2405001C},
    {"Equipment detail effects rule x", 0x2491A0, 0x240500E4},
    {"Equipment detail effects rule y", 0x2491A8, 0x2406008B},
    {"Equipment detail effects rule cells", 0x2491B4, 0x2405000F},
    {"Equipment comparison cap", 0x265A30, 0x288103DF},
    {"Equipment increase colour 20", 0x265A5C, 0x24020014},
    {"Equipment unchanged colour 7", 0x265A64, 0x24020007},
    {"Equipment decrease colour 23", 0x265A68, 0x24020017},
    {"Equipment lost skill colour", 0x248440, 0x24070017},
    {"Equipment gained skill colour", 0x2484C8, 0x24050014},
};

constexpr std::uint32_t SPRITE_COLOUR_TABLE = 0x4A00B0;
// Sizes both the expected array and the table read. An initialiser with fewer rows would still
// compile and leave zero-filled colours at the end.
constexpr std::size_t SPRITE_COLOUR_COUNT = 24;
// The position in this list is the colour index that the instruction checks refer to: 20 is {72,
// 128, 72, 128} for an increase, 7 is {128, 128, 128, 128} for no change and 23 is {128, 80, 16,
// 128} for a decrease. Inserting or reordering rows would shift those meanings.
constexpr std::array<std::array<std::uint8_t, 4>, SPRITE_COLOUR_COUNT> SPRITE_COLOURS{{
    {72, 72, 72, 128},
    {20, 24, 128, 128},
    {128, 24, 20, 128},
    {128, 8, 128, 128},
    {16, 128, 16, 128},
    {0, 128, 128, 128},
    {128, 128, 0, 128},
    {128, 128, 128, 128},
    {32, 32, 32, 128},
    {8, 8, 96, 128},
    {96, 8, 8, 128},
    {96, 0, 96, 128},
    {8, 96, 8, 128},
    {0, 96, 96, 128},
    {96, 96, 0, 128},
    {0, 0, 0, 128},
    {96, 96, 96, 128},
    {48, 80, 128, 128},
    {128, 56, 56, 128},
    {128, 64, 128, 128},
    {72, 128, 72, 128},
    {72, 128, 128, 128},
    {128, 128, 72, 128},
    {128, 80, 16, 128}
}};

constexpr std::uint32_t MENU_ELEMENT_TABLE = 0x4BB3D0;  // element 0: 12 bytes per menu id
constexpr std::uint32_t CARD_LIST_RECORD = 0x4BB2F8;
constexpr std::uint32_t MEMBER_ADDRESS_RECORD = 0x4BB328;
constexpr std::uint32_t CARD_ACK_ADDRESS = 0x22136C;
// The instruction loads 0x1D4, one above the 0x1D3 loaded by the send and receive-dispatch words
// in CARD_CHECKS.
constexpr std::uint32_t CARD_ACK_WORD = 0x240301D4;
// The same address as menu_element_address(12): 0x4BB3D0 + 144 = 0x4BB460.
constexpr std::uint32_t PARTY_ELEMENT = 0x4BB460;
// Serves both as the pointer value expected in the Party element and as the address the title is
// read from.
constexpr std::uint32_t PARTY_TITLE = 0x5F8408;
constexpr std::uint32_t PARTY_LIST_RECORD = 0x4BB200;
constexpr std::uint32_t ITEMS_PAGE_GROUPS = 0x4BB990;
// Signed, because the table holds negative entries; -1 is stored as 0xFFFFFFFF.
constexpr std::array<std::int32_t, 4> ITEMS_PAGE_GROUP_VALUES{-1, 11, 13, -2};
constexpr std::uint32_t ITEM_ICON_JUMP_TABLE = 0x5E0320;
// A jump-table entry with this target counts as icon 0, whatever bytes lie at the target.
constexpr std::uint32_t ITEM_ICON_NONE_BRANCH = 0x17EAB4;
// Indexed by item category. The 15 entries agree with the "item icon category bound" check, whose
// instruction compares the category with 0x0F, so categories 0 to 14 reach the jump table.
// Different categories may share an icon, as 12 and 13 share 17.
constexpr std::array<unsigned, 15> ITEM_ICONS{0, 3, 5, 6, 7, 1, 9, 12, 11, 13, 14, 15, 17, 17, 8};

// Ties a page's menu id to the record its menu element must point at; the name serves only in
// error messages.
struct PersonalPage {
    const char* name;
    std::uint16_t menu_id;
    // Expected third word of the page's menu element, and the address its shape is then read from.
    std::uint32_t record;
};
constexpr PersonalPage PERSONAL_PAGES[] = {{"Skills", 4, 0x4BB210}, {"Items", 5, 0x4BB230}};
// The leading display, width and count of a menu record, the same for both pages. The ids that
// follow are not part of the shape.
constexpr std::array<std::uint16_t, 3> PERSONAL_PAGE_SHAPE{4, 16, 8};

using MenuBytes = std::vector<std::uint8_t>;

// Id 4 gives 0x4BB3D0 + 48 = 0x4BB400. The product is unsigned and even id 65535 adds less than
// 2^20, so the sum stays within 32 bits.
std::uint32_t menu_element_address(std::uint16_t id) { return MENU_ELEMENT_TABLE + 12u * id; }

std::expected<void, std::string> run_menu_checks(const MainProgram& program, std::span<const CodeCheck> checks) {
    // The lambda is the reader for run_code_checks: it fetches the four bytes at the check's
    // address as one little-endian word. An uncovered address becomes an error that carries the
    // check's own label, so the failing entry can be found by name.
    return run_code_checks(checks, "Lathrim", [&](const CodeCheck& check) -> std::expected<std::uint32_t, std::string> {
        auto bytes = read_main_program_labelled(program, check.address, 4, check.label);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return data::load_le_u32(*bytes, 0);
    });
}

// A game menu record: u16 display, width and count, then count u16 ids.
bool menu_record_is(const MenuBytes& record, std::uint16_t display, std::uint16_t width,
                    std::initializer_list<std::uint16_t> ids) {
    // Covers all the loads below: three ids need 6 + 6 = 12 bytes. A longer buffer is accepted and
    // its extra bytes are ignored.
    if (record.size() < 6 + 2 * ids.size()) return false;
    // The stored count must equal the number of ids given, so a record that merely begins with the
    // expected ids does not match.
    if (data::load_le_u16(record, 0) != display || data::load_le_u16(record, 2) != width ||
        data::load_le_u16(record, 4) != ids.size())
        return false;
    std::size_t at = 6;
    for (const std::uint16_t id : ids) {
        if (data::load_le_u16(record, at) != id) return false;
        at += 2;
    }
    return true;
}

std::expected<void, std::string> check_sprite_colours(const MainProgram& program) {
    // Entries lie 8 bytes apart, so 24 of them take 192 bytes.
    auto table = read_main_program_labelled(program, SPRITE_COLOUR_TABLE, 8 * SPRITE_COLOUR_COUNT, "sprite colour table");
    if (!table) return std::unexpected(std::move(table.error()));
    for (std::size_t i = 0; i < SPRITE_COLOUR_COUNT; ++i) {
        // Entry i starts at byte 8 * i, so colour 20 is read from bytes 160 to 163. The comparison
        // uses the first four bytes of an entry.
        const std::array<unsigned, 4> found{(*table)[8 * i], (*table)[8 * i + 1], (*table)[8 * i + 2], (*table)[8 * i + 3]};
        const std::array<unsigned, 4> expected{SPRITE_COLOURS[i][0], SPRITE_COLOURS[i][1], SPRITE_COLOURS[i][2],
                                               SPRITE_COLOURS[i][3]};
        // The message gives the index and both colours, and the first difference ends the check.
        if (found != expected)
            return std::unexpected(fmt::format("Lathrim sprite colour {} changed: got {}, expected {}", i, found, expected));
    }
    return {};
}

std::expected<void, std::string> check_card_records(const MainProgram& program) {
    const struct {
        const char* label;
        std::uint32_t address;
        std::uint16_t first_id;
    } records[] = {{"Card list", CARD_LIST_RECORD, 92}, {"Member Address", MEMBER_ADDRESS_RECORD, 94}};
    for (const auto& r : records) {
        // Ten bytes are the 6-byte record header and two u16 ids.
        auto record = read_main_program_labelled(program, r.address, 10, r.label);
        if (!record) return std::unexpected(std::move(record.error()));
        // The ids are consecutive: 92 and 93 for the Card list, 94 and 95 for Member Address. The
        // addition promotes to int, and the cast is needed because a braced list of u16 rejects a
        // narrowing conversion.
        if (!menu_record_is(*record, 7, 9, {r.first_id, static_cast<std::uint16_t>(r.first_id + 1)}))
            return std::unexpected(fmt::format("Lathrim {} record changed at {:#010x}", r.label, r.address));
    }
    return {};
}

std::expected<void, std::string> check_card_acknowledgment(const MainProgram& program) {
    auto word = read_main_program_labelled(program, CARD_ACK_ADDRESS, 4, "Card acknowledgment dispatch opcode");
    if (!word) return std::unexpected(std::move(word.error()));
    const std::uint32_t found = data::load_le_u32(*word, 0);
    // The whole instruction is compared, so a different target register fails as well as a
    // different opcode number.
    if (found != CARD_ACK_WORD)
        return std::unexpected(fmt::format("Lathrim Card acknowledgment dispatch opcode changed: {:#010x}", found));
    return {};
}

std::expected<void, std::string> check_party(const MainProgram& program) {
    auto element = read_main_program_labelled(program, PARTY_ELEMENT, 12, "Party element");
    if (!element) return std::unexpected(std::move(element.error()));
    // Byte 4 of a menu element holds its title pointer and byte 8 its data pointer. Matching them
    // first means the title and list reads below, which use the constants, look at the very
    // records the element points to.
    if (data::load_le_u32(*element, 4) != PARTY_TITLE || data::load_le_u32(*element, 8) != PARTY_LIST_RECORD)
        return std::unexpected(std::string("Lathrim Party element pointers changed"));
    auto title = read_main_program_labelled(program, PARTY_TITLE, 6, "Party title");
    if (!title) return std::unexpected(std::move(title.error()));
    // The sixth byte is the terminating zero, so a longer title that starts with PARTY is
    // rejected.
    if (*title != MenuBytes{'P', 'A', 'R', 'T', 'Y', 0}) return std::unexpected(std::string("Lathrim Party title changed"));
    auto list = read_main_program_labelled(program, PARTY_LIST_RECORD, 12, "Party list");
    if (!list) return std::unexpected(std::move(list.error()));
    // Three ids make the record 6 + 2 * 3 = 12 bytes, the length read above.
    if (!menu_record_is(*list, 7, 9, {68, 69, 70})) return std::unexpected(std::string("Lathrim Party list record changed"));
    return {};
}

std::expected<void, std::string> check_personal_pages(const MainProgram& program) {
    for (const PersonalPage& page : PERSONAL_PAGES) {
        auto element = read_main_program_labelled(program, menu_element_address(page.menu_id), 12, "Personal page element");
        if (!element) return std::unexpected(std::move(element.error()));
        // The pointer is settled before the shape is read, so page.record is known to be the
        // record this element uses.
        if (data::load_le_u32(*element, 8) != page.record)
            return std::unexpected(fmt::format("Lathrim {} page data pointer changed", page.name));
        auto shape = read_main_program_labelled(program, page.record, 6, "Personal page shape");
        if (!shape) return std::unexpected(std::move(shape.error()));
        // Only the three header fields are read and compared, at bytes 0, 2 and 4.
        for (std::size_t k = 0; k < PERSONAL_PAGE_SHAPE.size(); ++k)
            if (data::load_le_u16(*shape, 2 * k) != PERSONAL_PAGE_SHAPE[k])
                return std::unexpected(fmt::format("Lathrim {} page shape changed", page.name));
    }
    return {};
}

std::expected<void, std::string> check_items_page_groups(const MainProgram& program) {
    auto groups = read_main_program_labelled(program, ITEMS_PAGE_GROUPS, 16, "Items page grouping table");
    if (!groups) return std::unexpected(std::move(groups.error()));
    std::array<std::int32_t, 4> found{};
    // The loader returns unsigned words; the cast turns 0xFFFFFFFE back into -2 so that the values
    // compare and print as signed.
    for (std::size_t k = 0; k < found.size(); ++k) found[k] = static_cast<std::int32_t>(data::load_le_u32(*groups, 4 * k));
    if (found != ITEMS_PAGE_GROUP_VALUES)
        return std::unexpected(fmt::format("Lathrim Items page groups changed: {}", found));
    return {};
}

std::expected<void, std::string> check_item_icons(const MainProgram& program) {
    // One 4-byte branch target per category, 60 bytes in all.
    auto jump_table = read_main_program_labelled(program, ITEM_ICON_JUMP_TABLE, 4 * ITEM_ICONS.size(), "item icon jump table");
    if (!jump_table) return std::unexpected(std::move(jump_table.error()));
    std::array<unsigned, ITEM_ICONS.size()> found{};
    for (std::size_t k = 0; k < found.size(); ++k) {
        const std::uint32_t target = data::load_le_u32(*jump_table, 4 * k);
        // The target comes from the program itself, so it is read with the same range check as the
        // fixed addresses. The read precedes the comparison with ITEM_ICON_NONE_BRANCH, which
        // means that branch must be covered by a segment too.
        auto branch = read_main_program_labelled(program, target, 8, "item icon mapping branch");
        if (!branch) return std::unexpected(std::move(branch.error()));
        // Eight bytes hold two instructions. Byte 4 is the lowest byte of the second one, which in
        // little-endian MIPS code is the low half of its 16-bit immediate: an immediate of 3 is
        // stored as 03 00 and yields 3.
        found[k] = target == ITEM_ICON_NONE_BRANCH ? 0u : (*branch)[4];
    }
    // Compared only after all categories are collected, so the message shows the full mapping
    // found.
    if (found != ITEM_ICONS) return std::unexpected(fmt::format("Lathrim item icon mapping changed: {}", found));
    return {};
}

std::expected<void, std::string> check_root_menu(const MainProgram& program) {
    // The root is element 0, so its address is the start of the table.
    auto element = read_main_program_labelled(program, MENU_ELEMENT_TABLE, 12, "root element");
    if (!element) return std::unexpected(std::move(element.error()));
    const std::uint32_t title = data::load_le_u32(*element, 4), data_pointer = data::load_le_u32(*element, 8);
    // Once both pointers match, reading the title and the record through the constants is the same
    // as following the element.
    if (title != ROOT_TITLE_POINTER || data_pointer != ROOT_DATA_POINTER)
        return std::unexpected(
            fmt::format("Lathrim root pointers changed: title {:#010x}, data {:#010x}", title, data_pointer));
    auto text = read_main_program_labelled(program, ROOT_TITLE_POINTER, 9, "root title");
    if (!text) return std::unexpected(std::move(text.error()));
    // The ninth byte is the terminating zero, which fixes the title's length as well as its
    // letters.
    if (*text != MenuBytes{'P', 'E', 'R', 'S', 'O', 'N', 'A', 'L', 0})
        return std::unexpected(std::string("Lathrim root title is no longer the embedded PERSONAL record"));
    auto record = read_main_program_labelled(program, ROOT_DATA_POINTER, 6 + 2 * ROOT_ROW_COUNT, "root menu data");
    if (!record) return std::unexpected(std::move(record.error()));
    const std::uint16_t display = data::load_le_u16(*record, 0), width = data::load_le_u16(*record, 2),
                        count = data::load_le_u16(*record, 4);
    // The shape is checked before the ids, so a changed count is reported as a shape change and
    // not as wrong ids.
    if (display != ROOT_DISPLAY || width != ROOT_WIDTH || count != ROOT_ROW_COUNT)
        return std::unexpected(
            fmt::format("Lathrim root shape changed: display={}, width={}, count={}", display, width, count));
    std::array<std::uint16_t, ROOT_ROW_COUNT> ids{};
    for (std::size_t k = 0; k < ROOT_ROW_COUNT; ++k) ids[k] = data::load_le_u16(*record, 6 + 2 * k);
    // Order matters in this comparison: the loop below pairs row k of the record with
    // ROOT_SOURCE_POINTERS[k].
    if (ids != ROOT_MENU_IDS) return std::unexpected(fmt::format("Lathrim root IDs changed: {}", ids));
    for (std::size_t k = 0; k < ROOT_ROW_COUNT; ++k) {
        auto row = read_main_program_labelled(program, menu_element_address(ids[k]), 12, "menu element");
        if (!row) return std::unexpected(std::move(row.error()));
        // The first word of a row's element is its source pointer; the title and data pointers at
        // bytes 4 and 8 are not examined for these rows.
        const std::uint32_t source = data::load_le_u32(*row, 0);
        if (source != ROOT_SOURCE_POINTERS[k])
            return std::unexpected(fmt::format("Lathrim root row {} (ID {}) source pointer is {:#010x}, expected {:#010x}",
                                               k, ids[k], source, ROOT_SOURCE_POINTERS[k]));
    }
    return {};
}

}  // namespace

std::expected<UiEvidence, std::string> extract_menu_layout(const data::DiscImage& disc, const data::DiscRevision& revision) {
    // Failures to find, identify or map the file are returned unchanged, before any layout check
    // has run.
    auto program = open_main_program(disc, revision);
    if (!program) return std::unexpected(std::move(program.error()));
    return extract_menu_layout(*program);
}

std::expected<UiEvidence, std::string> extract_menu_layout(const MainProgram& program) {
    using Step = std::expected<void, std::string> (*)(const MainProgram&);
    // Lambdas without captures convert to plain function pointers, which lets the table-driven
    // checks sit beside the check_ functions under one signature. When several values differ, the
    // order here decides which error the caller sees. A new check takes effect only once it is
    // listed.
    const Step steps[] = {
        [](const MainProgram& p) { return run_menu_checks(p, MENU_DISPLAY_CHECKS); },
        check_sprite_colours,
        check_card_records,
        [](const MainProgram& p) { return run_menu_checks(p, CARD_CHECKS); },
        check_card_acknowledgment,
        check_party,
        check_personal_pages,
        [](const MainProgram& p) { return run_menu_checks(p, PERSONAL_PAGE_CHECKS); },
        [](const MainProgram& p) { return run_menu_checks(p, STATUS_PAGE_CHECKS); },
        [](const MainProgram& p) { return run_menu_checks(p, EQUIPMENT_PAGE_CHECKS); },
        [](const MainProgram& p) { return run_menu_checks(p, EQUIPMENT_DETAIL_CHECKS); },
        check_items_page_groups,
        check_item_icons,
        check_root_menu,
    };
    // A step returns nothing but success or an error, so no step depends on data from an earlier
    // one.
    for (const Step step : steps) {
        auto passed = step(program);
        if (!passed) return std::unexpected(std::move(passed.error()));
    }
    // Reached only after all steps have passed.
    return build_ui_evidence();
}

// This accessor and the two below return spans over the same constant arrays that
// extract_menu_layout runs. The arrays have static storage, so the spans stay valid for the whole
// run and nothing is copied.
std::span<const CodeCheck> status_page_checks() { return STATUS_PAGE_CHECKS; }
std::span<const CodeCheck> equipment_page_checks() { return EQUIPMENT_PAGE_CHECKS; }
std::span<const CodeCheck> equipment_detail_checks() { return EQUIPMENT_DETAIL_CHECKS; }

}  // namespace ostwend::gen

/*
 * Fills program memory with made-up menu records, element tables and town tables for tests of code
 * that reads them. synthetic_town derives a town's contents purely from its index, and
 * write_town_tables encodes that same description at the addresses in SYNTHETIC_TOWN_TABLES, so
 * the described and the encoded town agree. write_ui_main_program and write_ui_offline_overlay are
 * the entry points; each puts a code image in place and then the records that go with it. Records
 * refer to one another by absolute address, so an address changed in one place has to change
 * wherever it is pointed to.
 */
#include "support/ui_disc.hpp"

#include "support/iso_builder.hpp"
#include "support/program_memory.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ostwend::support {
namespace {

// Personal-menu records of QUIL_00.ELF.
constexpr std::uint32_t UI_DISC_MENU_ELEMENTS = 0x4BB3D0;
constexpr std::uint32_t UI_DISC_ITEM_ICON_JUMP_TABLE = 0x5E0320;
constexpr std::uint32_t UI_DISC_ITEM_ICON_NONE = 0x17EAB4;
constexpr std::uint32_t UI_DISC_ITEM_ICON_BRANCHES = 0x17EABC;  // 8 bytes a category from the second

// Gate records of DATA/GCMNF.PRG.
constexpr std::uint32_t UI_DISC_GATE_ELEMENTS = 0x68FF70;
// Both the data word of gate element 28 and the place where its menu record is written.
constexpr std::uint32_t UI_DISC_GATE_MENU_DATA = 0x68FE40;
// Where the town tables' names go.

// A menu record: u16 display, width and count, then the ids.
void put_menu_record(ProgramMemory& memory, std::uint32_t at, std::uint16_t display, std::uint16_t width,
                     std::initializer_list<std::uint16_t> ids) {
    memory.put_u16(at, display);
    memory.put_u16(at + 2, width);
    // Taken from the list itself, so count and ids cannot disagree.
    memory.put_u16(at + 4, static_cast<std::uint16_t>(ids.size()));
    std::uint32_t k = 0;
    // Ids start at offset 6, two bytes each: a record of five ids takes 6 + 10 = 16 bytes.
    for (const std::uint16_t id : ids) memory.put_u16(at + 6 + 2 * k++, id);
}

// The id is the index into a table of 12-byte entries, so element 12 of the table at 0x4BB3D0 lies
// at 0x4BB460. Title and data are addresses, or 0 where the caller has none to give.
void put_element(ProgramMemory& memory, std::uint32_t table, std::uint16_t id, std::uint32_t source,
                 std::uint32_t title, std::uint32_t data) {
    const std::uint32_t at = table + 12u * id;
    memory.put_u32(at, source);
    memory.put_u32(at + 4, title);
    memory.put_u32(at + 8, data);
}

void put_text(ProgramMemory& memory, std::uint32_t at, std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The view carries no terminator of its own, so one is added here.
    bytes.push_back(0);
    memory.put(at, bytes);
}

std::vector<std::uint8_t> ui_code_image(const char* path) { return read_file(path); }

// Hands out addresses of NUL-terminated names.
class TownNamePool {
public:
    // Keeps a reference, so the memory must outlive the pool.
    explicit TownNamePool(ProgramMemory& memory) : memory_(memory) {}
    std::uint32_t add(const std::optional<std::string>& name) {
        // A missing name becomes address 0 and uses no space, whereas an empty string still gets
        // an address, that of a lone NUL.
        if (!name) return 0;
        const std::uint32_t at = next_;
        put_text(memory_, at, *name);
        // Room for the text and its NUL: "t0m0" moves the next address on by 5. Equal names are
        // not shared; each call writes its own copy.
        next_ += static_cast<std::uint32_t>(name->size() + 1);
        return at;
    }

private:
    ProgramMemory& memory_;
    std::uint32_t next_ = UI_DISC_TOWN_NAMES;
};

void write_town_tables(ProgramMemory& overlay) {
    // One pool serves all the towns, so their names follow one another without overlapping.
    TownNamePool names{overlay};
    for (std::size_t t = 0; t < SYNTHETIC_TOWN_TABLES.size(); ++t) {
        const SyntheticTownTables& tables = SYNTHETIC_TOWN_TABLES[t];
        const SyntheticTown town = synthetic_town(t);
        for (std::uint32_t k = 0; k < town.models.size(); ++k) {
            const gen::StaticModel& m = town.models[k];
            // A model record is five words, 20 bytes.
            const std::uint32_t at = tables.models + 20 * k;
            overlay.put_u32(at, m.draw_kind);
            overlay.put_u32(at + 4, names.add(m.name));
            overlay.put_u32(at + 8, m.placement.kind);
            // The native name's word is not read for kind 0.
            overlay.put_u32(at + 12, m.placement.kind == 0 ? 0xDEADBEEFu : names.add(m.placement.native_object));
            overlay.put_u32(at + 16, m.radius.bits);
        }
        for (std::uint32_t k = 0; k < town.objects.size(); ++k) {
            const gen::StaticObject& o = town.objects[k];
            // An object record is six words, 24 bytes: a model's layout with a second name address
            // put in.
            const std::uint32_t at = tables.objects + 24 * k;
            overlay.put_u32(at, o.draw_kind);
            overlay.put_u32(at + 4, names.add(o.object_name));
            overlay.put_u32(at + 8, names.add(o.model_name));
            overlay.put_u32(at + 12, o.placement.kind);
            // As with models, kind 0 gets a marker that is no name address, and the pool is not
            // advanced for it.
            overlay.put_u32(at + 16, o.placement.kind == 0 ? 0xDEADBEEFu : names.add(o.placement.native_object));
            overlay.put_u32(at + 20, o.radius.bits);
        }
        for (std::uint32_t k = 0; k < town.lights.size(); ++k) {
            // The value comes before the name address here, unlike in the constructor order of
            // StaticLight.
            overlay.put_u32(tables.lights + 8 * k, town.lights[k].value);
            overlay.put_u32(tables.lights + 8 * k + 4, names.add(town.lights[k].name));
        }
        // Nine words make 36 bytes an icon.
        for (std::uint32_t k = 0; k < town.map_icons.size(); ++k)
            for (std::uint32_t w = 0; w < 9; ++w) overlay.put_u32(tables.map_icons + 36 * k + 4 * w, town.map_icons[k].words[w]);
    }
}

}  // namespace

// Each table must end before the next address in its row: the 32 models of town01 take 32 * 20 =
// 0x280 bytes and reach exactly 0x0063A640, where its objects begin. An empty table shares its
// address with the next one, as the objects and lights of town03 do. Check this whenever a count
// is raised.
const std::array<SyntheticTownTables, 5> SYNTHETIC_TOWN_TABLES{{
    {"town01", 0x0063A3C0, 32, 0x0063A640, 11, 0x0063A770, 6, 0x0063A7E0, 5},
    {"town02", 0x0063A8A0, 20, 0x0063AA30, 9, 0x0063AB10, 6, 0x0063AB80, 5},
    {"town03", 0x0063AC40, 34, 0x0063AEF0, 0, 0x0063AEF0, 12, 0x0063AF90, 5},
    {"town04", 0x0063B050, 16, 0x0063B190, 1, 0x0063B1B0, 6, 0x0063B200, 5},
    {"town05", 0x0063B2C0, 7, 0x0063B350, 0, 0x0063B350, 20, 0x0063B410, 5},
}};

SyntheticTown synthetic_town(std::size_t index) {
    // Throws std::out_of_range for an index past the last town.
    const SyntheticTownTables& tables = SYNTHETIC_TOWN_TABLES.at(index);
    SyntheticTown town;
    // Only five native names exist per town, so they repeat: models 1 and 11 of town 0 both use
    // "t0pos1".
    const auto native = [&](std::uint32_t k) { return fmt::format("t{}pos{}", index, k % 5); };
    for (std::uint32_t k = 0; k < tables.model_count; ++k) {
        // Placement kinds repeat every three models and draw kinds every four, so twelve models in
        // a row cover every pairing. Kind 0 has no native name.
        const auto kind = static_cast<std::uint8_t>(k % 3);
        town.models.push_back(gen::StaticModel{.placement = {kind, kind == 0 ? std::string{} : native(k)},
                                               .name = fmt::format("t{}m{}", index, k),
                                               .radius = {0x41200000u + k},
                                               .draw_kind = static_cast<std::uint8_t>(k % 4)});
    }
    for (std::uint32_t k = 0; k < tables.object_count; ++k) {
        const auto kind = static_cast<std::uint8_t>((k + 1) % 3);
        gen::StaticObject object{.placement = {kind, kind == 0 ? std::string{} : native(k)},
                                 .radius = {0x42C80000u + k},
                                 .draw_kind = static_cast<std::uint8_t>((k + 1) % 4)};
        // Object 5 has neither name and placement kind 0: it refers to nothing.
        if (k % 3 != 2) object.object_name = fmt::format("t{}o{}", index, k);
        // The two conditions give all four cases: object 0 has both names, 1 only its own, 2 only
        // the model's and 5 neither.
        if (k % 2 == 0) object.model_name = fmt::format("t{}om{}", index, k);
        town.objects.push_back(std::move(object));
    }
    // Town and position are packed into the value to keep it unique: light 3 of town 1 gets
    // 0x80000103.
    for (std::uint32_t k = 0; k < tables.light_count; ++k)
        town.lights.push_back(gen::StaticLight{fmt::format("t{}light{}", index, k),
                                               static_cast<std::uint32_t>(0x80000000u | index << 8 | k)});
    for (std::uint32_t k = 0; k < tables.map_icon_count; ++k) {
        gen::MapIcon icon;
        // Every word differs, so a swapped or shifted read shows: town 2, icon 3, word 4 holds
        // 2034.
        for (std::uint32_t w = 0; w < 9; ++w) icon.words[w] = static_cast<std::uint32_t>(index * 1000 + k * 10 + w);
        town.map_icons.push_back(icon);
    }
    auto& names = town.container_objects;
    // Keeps names in order of first use, without repeats, and drops the empty native names of kind
    // 0.
    const auto add = [&](const std::string& name) {
        if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(name);
    };
    for (const auto& m : town.models) add(m.name), add(m.placement.native_object);
    for (const auto& o : town.objects) {
        // The model name wins when an object has both, so object 0 of town 0 adds "t0om0" and not
        // "t0o0".
        if (o.model_name) add(*o.model_name);
        else if (o.object_name) add(*o.object_name);
        add(o.placement.native_object);
    }
    for (const auto& l : town.lights) add(l.name);
    // No table record refers to this name; it is in the container list alone.
    add(fmt::format("t{}ground", index));
    return town;
}

void write_ui_main_program(ProgramMemory& main) {
    main.put(UI_DISC_MAIN_TEXT_ADDRESS, ui_code_image(OSTWEND_SYNTHETIC_QUIL_00_UI));

    // The sprite colour table: RGBA and four bytes the check leaves alone.
    const std::uint8_t colours[24][4] = {
        {72, 72, 72, 128},   {20, 24, 128, 128},  {128, 24, 20, 128},  {128, 8, 128, 128},  {16, 128, 16, 128},
        {0, 128, 128, 128},  {128, 128, 0, 128},  {128, 128, 128, 128}, {32, 32, 32, 128},  {8, 8, 96, 128},
        {96, 8, 8, 128},     {96, 0, 96, 128},    {8, 96, 8, 128},     {0, 96, 96, 128},    {96, 96, 0, 128},
        {0, 0, 0, 128},      {96, 96, 96, 128},   {48, 80, 128, 128},  {128, 56, 56, 128},  {128, 64, 128, 128},
        {72, 128, 72, 128},  {72, 128, 128, 128}, {128, 128, 72, 128}, {128, 80, 16, 128},
    };
    // Entries are 8 bytes apart but only 4 are written, so the rest keeps what the memory held.
    for (std::uint32_t i = 0; i < 24; ++i) main.put(0x4A00B0 + 8 * i, colours[i]);

    put_menu_record(main, 0x4BB2F8, 7, 9, {92, 93});  // Card list
    put_menu_record(main, 0x4BB328, 7, 9, {94, 95});  // Member Address
    // Its title and data words point at the text and the record written by the next two calls.
    put_element(main, UI_DISC_MENU_ELEMENTS, 12, 0x5F8400, 0x5F8408, 0x4BB200);
    put_text(main, 0x5F8408, "PARTY");
    put_menu_record(main, 0x4BB200, 7, 9, {68, 69, 70});
    // Written by hand because these pages have a count of 8 but no ids, while put_menu_record
    // takes the count from the ids it writes. Elements 4 and 5 point here.
    for (const std::uint32_t page : {0x4BB210u, 0x4BB230u}) {
        main.put_u16(page, 4);
        main.put_u16(page + 2, 16);
        main.put_u16(page + 4, 8);
    }
    const std::int32_t groups[] = {-1, 11, 13, -2};
    // The cast keeps the two's complement pattern, so -1 is stored as 0xFFFFFFFF and -2 as
    // 0xFFFFFFFE.
    for (std::uint32_t k = 0; k < 4; ++k) main.put_u32(0x4BB990 + 4 * k, static_cast<std::uint32_t>(groups[k]));
    main.put_u32(UI_DISC_ITEM_ICON_JUMP_TABLE, UI_DISC_ITEM_ICON_NONE);
    // Entry k leads to the branch 8 * (k - 1) bytes in, so entry 1 gets 0x17EABC and entry 14 gets
    // 0x17EB24.
    for (std::uint32_t k = 1; k < 15; ++k)
        main.put_u32(UI_DISC_ITEM_ICON_JUMP_TABLE + 4 * k, UI_DISC_ITEM_ICON_BRANCHES + 8 * (k - 1));

    put_element(main, UI_DISC_MENU_ELEMENTS, 0, 0x5F8340, 0x5F8348, 0x4BB190);
    put_text(main, 0x5F8348, "PERSONAL");
    // Runs parallel to sources, and the record below repeats the same ids in the same order; all
    // three must be changed together.
    const std::uint16_t root_ids[] = {4, 5, 6, 7, 11, 63, 8, 9, 10, 14};
    const std::uint32_t sources[] = {0x5F8370, 0x5F8378, 0x5F8388, 0x5F8398, 0x5F83E8,
                                     0x5F85C0, 0x5F83A8, 0x5F83B8, 0x5F83C8, 0x5F8420};
    put_menu_record(main, 0x4BB190, 7, 9, {4, 5, 6, 7, 11, 63, 8, 9, 10, 14});
    for (std::size_t k = 0; k < 10; ++k) {
        // The Skills and Items elements also point at their page records.
        const std::uint32_t data = root_ids[k] == 4 ? 0x4BB210 : root_ids[k] == 5 ? 0x4BB230 : 0;
        // Each title address is 4 bytes past its source, so element 4 has 0x5F8370 and 0x5F8374.
        put_element(main, UI_DISC_MENU_ELEMENTS, root_ids[k], sources[k], sources[k] + 4, data);
    }
}

void write_ui_offline_overlay(ProgramMemory& overlay) {
    overlay.put(UI_DISC_OVERLAY_CODE_ADDRESS, ui_code_image(OSTWEND_SYNTHETIC_GCMNF_UI));
    // The data word leads to the record written next, whose ids are the five elements filled in by
    // the loop after it.
    put_element(overlay, UI_DISC_GATE_ELEMENTS, 28, 0x6DAC30, 0x6DAC20, UI_DISC_GATE_MENU_DATA);
    put_menu_record(overlay, UI_DISC_GATE_MENU_DATA, 6, 9, {57, 58, 59, 60, 61});
    // Sources are 16 bytes apart: element 57 gets 0x6DAC40 and element 61 gets 0x6DAC80.
    for (std::uint16_t k = 0; k < 5; ++k)
        put_element(overlay, UI_DISC_GATE_ELEMENTS, static_cast<std::uint16_t>(57 + k), 0x6DAC40 + 16u * k, 0, 0);
    write_town_tables(overlay);
}

}  // namespace ostwend::support

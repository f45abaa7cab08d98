/*
 * Assembles the UI context of a root town from the disc's programs, the archive and the embedded
 * release. The build first extracts layouts, glyphs and tables, then creates the field UI with or
 * without a character, and finally attaches the gate, keyword and server data to it. Failures in
 * the main steps end the build with their text, while missing word names, server texts or keyword
 * lists only log a warning. The caller's fonts feed an online copy and a spare copy before the
 * original is moved into the field UI.
 */
#include "client/town/root_town_context.hpp"

#include "client/town/town_avatars.hpp"

#include "data/disc/release_data.hpp"
#include "data/tables/offline_tables.hpp"
#include "data/tables/tables_release.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/menu/keywords.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "gen/gate_menu_layout.hpp"
#include "gen/glyphs.hpp"
#include "gen/main_program.hpp"
#include "gen/menu_layout.hpp"
#include "gen/ui_evidence.hpp"

#include "platform/logging.hpp"

#include <fmt/format.h>

namespace ostwend::client {

namespace {

// Yields one record per glyph in the input order, with the bitmap rebuilt from its begin and end.
std::vector<desktop::GlyphRecord> glyph_records(const std::vector<gen::CodedGlyph>& glyphs) {
    std::vector<desktop::GlyphRecord> records;
    records.reserve(glyphs.size());
    for (const auto& g : glyphs) records.push_back({g.code, {g.bitmap.begin(), g.bitmap.end()}});
    return records;
}

// Turns any error that offers text() into a plain string error. Returning std::unexpected rather
// than a full result lets functions with different value types return it directly.
template <typename T>
std::unexpected<std::string> failed(T&& error) {
    return std::unexpected(std::string(error.text()));
}

using Glyphs = std::expected<std::vector<gen::CodedGlyph>, std::string>;

/// Extracts glyphs and installs them into the bundle through the installer.
template <typename Install>
std::expected<void, std::string> add_glyphs(desktop::FontBundle& fonts, Glyphs glyphs, Install install) {
    // The extraction result arrives unchecked from the caller, so its failure is passed on here
    // before the installer runs. This lets an extractor call be written straight into the argument
    // list.
    if (!glyphs) return std::unexpected(std::move(glyphs.error()));
    const auto records = glyph_records(*glyphs);
    if (auto installed = install(fonts, records); !installed) return failed(installed.error());
    return {};
}

// A lambda object can be passed as the Install argument without spelling out a function type. The
// triangle, the inventory marks, the cooperative glyphs and the dungeon map labels all go through
// it.
const auto install_geometry = [](desktop::FontBundle& b, std::span<const desktop::GlyphRecord> g) {
    return desktop::install_online_glyph_geometry(b, g);
};

/// The online fonts: the small menu font, the triangle, the Zere Dezezu letters, the star and cross, and the
/// cooperative-skill glyphs installed in that order into a copy of the caller's fonts.
std::expected<desktop::FontBundle, std::string> online_fonts(const gen::MainProgram& program,
                                                             const desktop::FontBundle& fonts) {
    desktop::FontBundle online = fonts;  // shares the glyph tables; installs change only the copy
    auto small = gen::extract_small_menu_font(program);
    if (!small) return std::unexpected(std::move(small.error()));
    if (auto installed = desktop::install_online_small_font(online, std::move(*small)); !installed) {
        return failed(installed.error());
    }
    auto triangle = gen::extract_triangle_outline(program);
    if (!triangle) return std::unexpected(std::move(triangle.error()));
    // The extractor returns a single outline without a code, so it is paired with its code here
    // and wrapped in a one-element list to fit the common path.
    if (auto added = add_glyphs(online, std::vector{gen::CodedGlyph{0x81A2, *triangle}}, install_geometry); !added) {
        return std::unexpected(std::move(added.error()));
    }
    // These letters have their own installer, unlike the other coded glyphs, which go through
    // install_geometry.
    const auto area_servers = [](desktop::FontBundle& b, std::span<const desktop::GlyphRecord> g) {
        return desktop::install_area_server_glyphs(b, g);
    };
    if (auto added = add_glyphs(online, gen::extract_area_server_glyphs(program), area_servers); !added) {
        return std::unexpected(std::move(added.error()));
    }
    if (auto added = add_glyphs(online, gen::extract_inventory_marks(program), install_geometry); !added) {
        return std::unexpected(std::move(added.error()));
    }
    if (auto added = add_glyphs(online, gen::extract_cooperative_announcement_glyphs(program), install_geometry);
        !added) {
        return std::unexpected(std::move(added.error()));
    }
    return online;
}

}  // namespace

world::MinimapView initial_minimap_view() {
    world::MinimapView view;
    view.fade = data::NATIVE_ZERO;
    view.scale = 0.5f;
    return view;
}

namespace {

// The logger is created on the first call and then shared, since a function-local static is
// initialised once.
const platform::Logger& gate_log() {
    static const platform::Logger logger("ostwend_client::town");
    return logger;
}

// The Rift Gate's rows, word tables with the release's word names, server texts and current server. A release
// without the names or the server texts leaves those out with a log line: the gate then offers less.
void install_gate_window(fieldui::FieldUi& ui, const gen::GateMenuLayout& layout,
                         std::shared_ptr<const data::OfflineTables> tables, std::uint16_t server) {
    // Only the row value of each layout entry is taken, and the labels keep the layout's order.
    fieldui::GateMenuRows rows;
    for (const gen::GateRow& row : layout.rows) rows.labels.push_back(row.row);
    fieldui::install_gate_menu_layout(ui, std::move(rows));
    const data::ReleaseData release = data::embedded_release();
    if (auto names = data::load_word_names(release)) {
        auto word_tables = std::make_shared<fieldui::GateWordTables>();
        // The shared pointer is moved in, so these word tables keep the offline tables alive
        // together with the field UI's own reference.
        word_tables->tables = std::move(tables);
        word_tables->names = std::move(*names);
        fieldui::install_area_word_tables(ui, std::move(word_tables));
    } else {
        gate_log().warn("the Rift Gate has no word tables: {}", names.error().text());
    }
    // Loaded independently of the word names, so a release that lacks one can still supply the
    // other.
    if (auto texts = data::load_area_server_texts(release)) {
        fieldui::install_gate_server_texts(ui, std::make_shared<const data::AreaServerTexts>(std::move(*texts)));
    } else {
        gate_log().warn("the Rift Gate has no server texts: {}", texts.error().text());
    }
    // Reads ui.area_servers, so the caller must have filled that list before this function runs.
    fieldui::set_current_area_server(ui, server, ui.area_servers);
}

// The keyword servers' word lists, by which learned keywords are announced; without them none is.
void install_keyword_lists(fieldui::FieldUi& ui) {
    // Returns nothing to the caller, so a failed load leaves the word table uninstalled and the
    // build goes on.
    auto lists = data::load_area_word_lists(data::embedded_release());
    if (!lists) {
        gate_log().warn("learned keywords are not announced: {}", lists.error().text());
        return;
    }
    auto table = std::make_shared<const fieldui::AreaWordTable>(fieldui::AreaWordTable{std::move(*lists)});
    fieldui::install_area_word_table(ui, std::move(table));
}

}  // namespace

std::expected<RootTownContext, std::string> build_root_town_context(const GameProgramSource& source,
                                                                    const data::Archive& archive,
                                                                    const std::optional<AdmittedCharacter>& character,
                                                                    desktop::FontBundle fonts,
                                                                    TownNumber town) {
    // Derived from the town number up front and used at the very end, as the gate's current
    // server.
    const AreaServerNumber area_server = area_server_of(town);
    auto evidence = gen::extract_menu_layout(source.disc, source.revision);
    if (!evidence) return std::unexpected(std::move(evidence.error()));
    auto menu = gen::read_ui_evidence(*evidence);
    if (!menu) return std::unexpected(std::move(menu.error()));
    // The evidence is only needed to read the menu; emptying it here releases its contents before
    // the larger extractions begin.
    evidence->clear();

    // One opening of the main program serves every glyph extractor.
    auto program = gen::open_main_program(source.disc, source.revision);
    if (!program) return std::unexpected(std::move(program.error()));
    // Passed by const reference and copied inside, because the untouched fonts are still needed
    // for the spare copy and the field UI.
    auto online = online_fonts(*program, fonts);
    if (!online) return std::unexpected(std::move(online.error()));

    auto gate = gen::extract_gate_menu_layout(source.disc, source.revision);
    if (!gate) return std::unexpected(std::move(gate.error()));

    auto tables = data::load_offline_tables(source.disc, source.revision, source.record_locations);
    if (!tables) return std::unexpected(fmt::format("authenticated Lathrim Offline area tables: {}", tables.error().text()));
    // Shared and const because both the field UI and the gate's word tables refer to the same
    // tables.
    auto shared_tables = std::make_shared<const data::OfflineTables>(std::move(*tables));

    // Copied from the caller's fonts, not from the online ones, so it gains the map labels but
    // none of the online glyphs. It must be made before the fonts are moved into the field UI
    // below.
    desktop::FontBundle spare = fonts;
    if (auto added = add_glyphs(spare, gen::extract_dungeon_map_label_glyphs(*program), install_geometry); !added) {
        return std::unexpected(std::move(added.error()));
    }

    // The builders receive a copy of this pointer, so the layout is still available afterwards for
    // filling the root menu.
    auto menu_layout = std::make_shared<const gen::MenuLayout>(std::move(*menu));
    // Starts out holding a default field UI; one of the two branches below replaces it with a
    // built one or an error.
    std::expected<fieldui::FieldUi, std::string> field_ui;
    if (character) {
        // Only a character needs the catalogue, so a catalogue failure cannot stop a build without
        // one.
        const auto catalog = program_catalog();
        if (!catalog) return std::unexpected(catalog.error());
        // Both font bundles are moved away here, so neither may be read after this point. The
        // double dereference goes through the expected and then through the pointer to the
        // catalogue.
        field_ui = fieldui::build_character_field_ui(menu_layout, archive, **catalog, *character, std::move(fonts),
                                                     std::move(*online));
        if (field_ui) field_ui->catalog = *catalog;
    } else {
        field_ui = fieldui::build_direct_field_ui(menu_layout, archive, std::move(fonts), std::move(*online));
    }
    if (!field_ui) return std::unexpected(std::move(field_ui.error()));
    // The personal menu's root entries are the layout's rows, each with the reference it was checked by.
    for (const gen::MenuRow& row : menu_layout->rows)
        field_ui->root_menu.push_back(
            {.reference = row.source_pointer, .child_id = row.menu_id, .kind = fieldui::child_entry_kind(row.menu_id), .flag = 0});

    // The Card view names classes by the release's names, as the creation screens do.
    auto class_names = data::load_class_names(data::embedded_release());
    if (!class_names) return std::unexpected(std::move(class_names.error().message));
    // Moves the names over existing elements without growing the destination, so class_names must
    // already have room for as many names as were loaded.
    std::move(class_names->begin(), class_names->end(), field_ui->class_names.begin());
    field_ui->gate_layout = std::make_shared<const gen::GateMenuLayout>(std::move(*gate));
    // Copies the pointer; the last reference held here is moved into install_gate_window further
    // down.
    field_ui->offline_tables = shared_tables;
    install_keyword_lists(*field_ui);
    // Must come before install_gate_window, which passes this list on when it sets the current
    // server.
    for (const AreaServerNumber number : TOWN_AREA_SERVERS) field_ui->area_servers.push_back(number.value);
    install_gate_window(*field_ui, *field_ui->gate_layout, std::move(shared_tables), area_server.value);

    // The members not named here take their defaults: the initial minimap view, a zero button
    // latch and a default focus.
    return RootTownContext{.field_ui = std::move(*field_ui), .spare_fonts = std::move(spare)};
}

}  // namespace ostwend::client

/*
 * Draws the notification menu into layers and judges it by the number of groups in the dump, then
 * checks which notice a catalogue receipt becomes. menu_with fills an open menu and draw reduces
 * its dump to lines and distinct groups, so a row, a page counter or a server letter each shows up
 * as one group more. The receipt test draws nothing and reads the two notice queues of the
 * FieldUi.
 */
#include "fieldui/notices/notification_menu.hpp"

#include "desktop/layers.hpp"
#include "fieldui/cells/window_skins.hpp"
#include "fieldui/notices/field_notices.hpp"
#include "fieldui/notices/notification_log.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/archive_fixture.hpp"
#include "support/font_bundle.hpp"
#include "support/inventory_catalog.hpp"
#include "support/layer_dump.hpp"
#include "support/window_skins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace ostwend::fieldui {
namespace {

// Loaded on the first call and shared from then on. The const reference keeps one test from
// changing the skins for the next.
const WindowSkins& menu_skins() {
    static const WindowSkins skins = [] {
        const auto archive = support::scanned_archive("fieldui_notification_menu", support::window_skin_members());
        return *load_window_skins(*archive, support::synthetic_font_bundle(), support::synthetic_font_bundle());
    }();
    return skins;
}

struct NotificationDrawn {
    std::vector<std::string> lines;
    std::size_t groups = 0;  // text groups and batches
};

NotificationDrawn draw(FieldUi& ui) {
    desktop::Layers layers;
    draw_notification_menu(ui, menu_skins(), layers, ItemIconIndex{});
    NotificationDrawn d;
    d.lines = support::dump_layers(layers);
    std::set<std::string> groups;
    for (const std::string& line : d.lines) {
        // The part before the first colon names the group. The set merges the lines of one group,
        // so a text made of many glyphs counts once.
        if (line.starts_with("L")) groups.insert(line.substr(0, line.find(':')));
    }
    d.groups = groups.size();
    return d;
}

FieldUi menu_with(std::size_t entries) {
    FieldUi ui;
    ui.notification_menu_open = true;
    // The same name is pushed each time and still gives separate rows; equal notices are not
    // merged.
    for (std::size_t i = 0; i < entries; ++i) push_notice(ui.notification_feed, "Potion", 1);
    return ui;
}

TEST(NotificationMenu, PagesOfTenWithTheirCounter) {
    // The counter appears only with a second page. Eleven entries give 10 rows and the counter on
    // page 0, 11 texts, and 1 row and the counter on page 1, 2 texts. An empty log still draws one
    // line.
    const struct {
        std::size_t entries;
        std::uint64_t page;
        std::size_t texts;  // rows, the empty line or the counter
    } cases[] = {{0, 0, 1}, {10, 0, 10}, {11, 0, 11}, {11, 1, 2}};
    for (const auto& c : cases) {
        FieldUi ui = menu_with(c.entries);
        ui.notification_cursor = c.page;
        // One group a text, then the frame's batch.
        EXPECT_EQ(draw(ui).groups, c.texts + 1) << c.entries << " " << c.page;
    }
    FieldUi closed = menu_with(3);
    closed.notification_menu_open = false;
    // A closed menu draws nothing at all, not even its frame.
    EXPECT_TRUE(draw(closed).lines.empty());
}

TEST(NotificationMenu, AWordRowShowsItsServerLetterInBlue) {
    FieldUi ui = menu_with(0);
    push_keyword_notice(ui.notification_feed, "Mist", 2);
    const NotificationDrawn d = draw(ui);
    EXPECT_EQ(d.groups, 3u);  // the text, the letter, the frame
    const auto coloured = [&](std::string_view rgba) {
        // Looks for the colour anywhere in the dump, so it proves that something was drawn in it
        // but not where.
        return std::ranges::any_of(d.lines, [&](const std::string& l) { return l.find(rgba) != std::string::npos; });
    };
    EXPECT_TRUE(coloured("#30508080"));  // the letter
    EXPECT_TRUE(coloured("#80503080"));  // the word row's text
    // A server value above 4 shows no letter.
    FieldUi far = menu_with(0);
    push_keyword_notice(far.notification_feed, "Mist", 5);
    // The text and the frame remain; only the letter's group is gone.
    EXPECT_EQ(draw(far).groups, 2u);
}

TEST(NotificationMenu, TheFieldUisCatalogueGivesTheRowsTheirIcons) {
    FieldUi ui = menu_with(0);
    EXPECT_TRUE(notification_icons(ui).by_name.empty());  // no catalogue, no icons
    ui.catalog = &support::inventory_catalog();
    // The index is asked for again after the catalogue is set, as the empty one from the call
    // before must not be kept.
    const ItemIconIndex& icons = notification_icons(ui);
    EXPECT_FALSE(icons.by_name.empty());
    EXPECT_EQ(&notification_icons(ui), &icons);  // made once for its catalogue

    // A catalogue item's row draws its icon cell beside the text.
    const auto pictured = std::ranges::find_if(icons.by_name, [](const auto& e) { return e.second && *e.second != 255; });
    ASSERT_NE(pictured, icons.by_name.end());
    push_notice(ui.notification_feed, std::string(pictured->first), 1);
    desktop::Layers plain_layers;
    draw_notification_menu(ui, menu_skins(), plain_layers, ItemIconIndex{});
    desktop::Layers icon_layers;
    draw_notification_menu(ui, menu_skins(), icon_layers, icons);
    EXPECT_NE(support::dump_layers(icon_layers), support::dump_layers(plain_layers));
}

TEST(CatalogReceipt, RoutesKnownItemsAsTheirKind) {
    // With its routing option on, a key item becomes a timed notice; without it, the same item
    // waits in the field notice queue. An item the catalogue lacks leaves both queues empty.
    const struct {
        std::uint8_t category;
        std::uint16_t id;
        bool key_routing;
        std::optional<std::string> queued;  // the notice waiting, or none
        std::optional<std::string> timed;
    } cases[] = {
        {11, 2, false, "Elixir 98", std::nullopt},
        {14, 3, true, std::nullopt, "Key 03 obtained."},
        {14, 3, false, "Key 03", std::nullopt},
        {13, 200, false, std::nullopt, std::nullopt},  // not in the catalogue
    };
    for (const auto& c : cases) {
        FieldUi ui;
        // Byte 2 of the routing is the key item option.
        if (c.key_routing) ui.display_flags.routing[2] = 1;
        notify_catalog_receipt(ui, support::inventory_catalog(), c.id, c.category, 1);
        EXPECT_EQ(ui.field_notices.queue.empty() ? std::nullopt : ui.field_notices.queue.front().first, c.queued)
            << int{c.category};
        EXPECT_EQ(ui.notices.timed_notices.empty() ? std::nullopt
                                                   : std::optional<std::string>(ui.notices.timed_notices.front().text),
                  c.timed)
            << int{c.category};
    }
    // Equipment categories read the equipment catalogue.
    FieldUi ui;
    notify_catalog_receipt(ui, support::inventory_catalog(), 5, 3, 1);
    ASSERT_EQ(ui.field_notices.queue.size(), 1u);
    // Only the end of the name is checked: the number 05 shows that row 5 was found.
    EXPECT_TRUE(ui.field_notices.queue.front().first->ends_with(" 05"));
}

}  // namespace
}  // namespace ostwend::fieldui

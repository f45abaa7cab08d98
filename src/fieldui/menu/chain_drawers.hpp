#pragma once

// The town's window chain and the small drawers the chain calls directly: the three message windows of the
// menu, and the town's field UI built over its window skins.

#include "desktop/font_text.hpp"

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
}
namespace ostwend::desktop {
struct Layers;
}

namespace ostwend::fieldui {

struct FieldUi;
struct FieldUiDrawers;
struct RootMenuRecord;
struct WindowSkins;

/// Steps and draws the menu message window (notices, refusals, the Gate Out question).
void draw_menu_message(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);
/// Steps and draws the list message window (the help line, list descriptions).
void draw_list_message(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);
/// Steps and draws the choice message window; false, drawing nothing, when there is none.
bool draw_choice_message(FieldUi& ui, const WindowSkins& skins, desktop::Layers& layers);

/// The hub's drawer table with the personal menu's windows, its pages, the target picker and the party slots
/// filled in; the windows of later issues stay empty.
FieldUiDrawers personal_menu_drawers();

/// The town's window chain: the hub's chain without the field's numbers.
void draw_town_field_ui(FieldUi& ui, desktop::Layers& layers);

/// The town's field UI: the disc's window skins and the root entries of the game's menu data; the skin loader's
/// text when a skin does not load.
std::expected<FieldUi, std::string> build_town_field_ui(std::vector<RootMenuRecord> root_menu,
                                                        const data::Archive& archive, desktop::FontBundle fonts,
                                                        desktop::FontBundle small_font);

}  // namespace ostwend::fieldui

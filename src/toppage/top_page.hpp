#pragma once

// The top page: the game's front page after the desktop, with its title logo, the town seen through the
// torn parchment, a five-row menu and full-screen flashes, and the backdrops of the login dialog and the
// rankings screen, all from the container "xdttopen0". It reports a result byte and queues system-effect
// numbers; the front end acts on them.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "desktop/anm.hpp"
#include "desktop/flash_slots.hpp"
#include "desktop/screen_frame.hpp"
#include "draw/draw_list.hpp"
#include "toppage/ui/town_cutout.hpp"

namespace ostwend::data {
class Archive;
}

namespace ostwend::toppage {

inline constexpr std::uint8_t TOP_PAGE_INTRO = 0;
inline constexpr std::uint8_t TOP_PAGE_MENU = 1;
inline constexpr std::uint8_t TOP_PAGE_CONFIRMING = 2;
inline constexpr std::uint8_t TOP_PAGE_NO_RESULT = 255;
inline constexpr std::uint32_t TOP_PAGE_SETTLED_FRAME = 0x6500;  // frame 101 in 24.8

struct TopPage {
    TownCutout cutout;
    desktop::AnmPlayer intro;
    desktop::AnmPlayer still;
    desktop::AnmPlayer title_only;
    desktop::AnmPlayer menu_backdrop;
    desktop::AnmPlayer camera;
    desktop::AnmPlayer rankings_backdrop;
    desktop::AnmPlayer rankings_strap_in;
    desktop::AnmPlayer rankings_strap_loop;
    std::uint64_t cursor = 0;  // row 0..4
    std::uint8_t menu_state = TOP_PAGE_INTRO;
    std::uint8_t confirm_count = 0;
    std::array<desktop::FlashSlot, 4> flashes{};
    std::vector<desktop::AnmPlayer> menu_items;
    std::vector<std::uint32_t> sound_requests;  // system-effect entries
    std::shared_ptr<const data::SceneResource> scene;
    std::uint32_t login_counter = 0;  // advanced by the front end's login screen
    std::uint32_t confirm_mask = 0;
    bool show_title_only = false;
    bool strap_in_done = false;
    bool intro_sound_sent = false;
    std::uint8_t result = TOP_PAGE_NO_RESULT;  // 0 enter, 1 rankings, 2 quit, 3 not yet available
};

/// Loads "xdttopen0", builds the players and composes the town cutout with the embedded art.
std::expected<TopPage, std::string> load_top_page(const data::Archive& archive, std::uint32_t confirm_mask,
                                                  const CutoutArt& art = embedded_cutout_art());

/// One step with the step's pad words (`pressed` is read); the step's drawing.
draw::DrawList step_top_page(TopPage& page, const desktop::ScreenPad& pad);

/// The still page with the title logo, nothing advanced: the backdrop of the login and account dialogs.
draw::DrawList draw_top_page(TopPage& page);

/// Advances and draws the rankings backdrop and banner.
draw::DrawList draw_rankings_backdrop(TopPage& page);

/// Back to the intro without reloading.
void reset_top_page_menu(TopPage& page);

/// Reset, then the settled title logo over the replayed intro, whose own logo is hidden.
void reenter_top_page(TopPage& page);

/// Finishes the layers with the page's model rules: the screen models dropped, the panels (and the cutout
/// sprite after the second panel) first, the title models last, moved 69 pixels to the left.
draw::DrawList draw_title_model(const TopPage& page, desktop::Layers&& layers);

}  // namespace ostwend::toppage

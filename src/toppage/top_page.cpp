/*
 * Plays an intro and then a five-row menu, and leaves the chosen row as a result number next to a
 * queue of sound requests. load_top_page prepares the players and the cutout; step_top_page moves
 * between the intro, menu and confirming states and draws each step. reset_top_page_menu goes back
 * to the intro, and reenter_top_page does the same with the settled title shown over it. Drawings
 * of the page itself end in draw_title_model, which reorders the finished commands, while the
 * rankings backdrop bypasses it.
 */
#include "toppage/top_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "data/core/invariant.hpp"
#include "data/scene/scene_resource.hpp"

namespace ostwend::toppage {
namespace {

constexpr std::string_view TOP_PAGE_INTRO_NAME = "ANM_xdttops2";
constexpr std::string_view TOP_PAGE_MENU_NAME = "ANM_xdttop4a";
constexpr std::string_view TOP_PAGE_CAMERA_NAME = "ANM_xdtcame0";
// Used by position: the backdrop, the strap's entrance and the strap's loop.
constexpr std::array<std::string_view, 3> TOP_PAGE_RANKINGS_NAMES{"ANM_xdtbak0a", "ANM_xdtstra0", "ANM_xdtstra1"};
// In cursor order: entry r is drawn while the cursor is r. The wrap in step_top_page counts on
// five rows.
constexpr std::array<std::string_view, 5> TOP_PAGE_ROW_NAMES{"ANM_xdtlob1a", "ANM_xdtgui1b", "ANM_xdtbbs1b",
                                                             "ANM_xdtrun1b", "ANM_xdtqui1b"};
constexpr std::string_view TOP_PAGE_LOGO = "OBJ_xdttitl0";
constexpr std::string_view TOP_PAGE_LOGO_PLUS = "OBJ_xdttitl_plus";
constexpr std::uint32_t TOP_PAGE_TITLE_ONLY_FRAMES = 70;
constexpr std::uint8_t TOP_PAGE_CONFIRM_STEPS = 33;
constexpr float TOP_PAGE_TITLE_SHIFT = 69.0f;

constexpr std::uint32_t TOP_PAGE_SOUND_INTRO = 9;
constexpr std::uint32_t TOP_PAGE_SOUND_MENU = 10;
constexpr std::uint32_t TOP_PAGE_SOUND_MOVE = 6;
constexpr std::uint32_t TOP_PAGE_SOUND_ENTER = 13;
constexpr std::uint32_t TOP_PAGE_SOUND_CONFIRM = 4;

constexpr desktop::FlashSlot TOP_PAGE_MENU_FLASH{.colour_a = 0x80E0FFFFu,
                                                 .colour_b = 0x00E0FFFFu,
                                                 .flags = desktop::FLASH_ACTIVE | desktop::FLASH_FREE_AT_END,
                                                 .step = 0,
                                                 .duration = 30,
                                                 .fade_duration = 0,
                                                 .hold_duration = 0};

// A player whose animation could not be selected has no scene and is skipped.
void top_page_advance_if_selected(desktop::AnmPlayer& player) {
    if (player.scene) desktop::advance_animation(player);
}

// The single advance gives the camera its pose before anything is drawn; the step and draw
// functions do not advance it.
void top_page_select_camera(TopPage& page) {
    desktop::select_animation(page.camera, page.scene, TOP_PAGE_CAMERA_NAME);
    top_page_advance_if_selected(page.camera);
}

void top_page_start_flash(TopPage& page) {
    // Zero flags mark a free slot. When all slots are taken the new flash is dropped and the
    // running ones go on.
    const auto free = std::find_if(page.flashes.begin(), page.flashes.end(),
                                   [](const desktop::FlashSlot& slot) { return slot.flags == 0; });
    if (free != page.flashes.end()) *free = TOP_PAGE_MENU_FLASH;
}

// These three tests sort the models in draw_title_model: title objects go last, panels first, and
// screen objects are left out.
bool top_page_is_title_object(std::string_view name) { return name == "MDL_xdttitl_plus" || name == "MDL_xdttitl0"; }
bool top_page_is_panel_object(std::string_view name) { return name == "MDL_xdtback0" || name == "MDL_xdtback1"; }
bool top_page_is_screen_object(std::string_view name) {
    return name == "MDL_xdtscr1" || name == "MDL_xdtscr2" || name == "MDL_xdtscr3" || name == "MDL_xdtscr4";
}

}  // namespace

std::expected<TopPage, std::string> load_top_page(const data::Archive& archive, std::uint32_t confirm_mask,
                                                  const CutoutArt& art) {
    auto loaded = data::load_scene_resource(archive, "xdttopen0");
    if (!loaded) return std::unexpected(loaded.error().text());
    TopPage page;
    page.scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    // Checked up front so that a missing rankings animation fails the load with its name instead
    // of leaving an idle player.
    for (const std::string_view name : TOP_PAGE_RANKINGS_NAMES)
        if (!data::scene_animation_index(*page.scene, name))
            return std::unexpected(fmt::format("Missing Lathrim Rankings animation {}", name));

    for (const std::string_view name : TOP_PAGE_ROW_NAMES) {
        desktop::AnmPlayer& item = page.menu_items.emplace_back(desktop::new_anm_player(""));
        desktop::select_animation(item, page.scene, name);
    }
    page.camera = desktop::new_anm_player("");
    top_page_select_camera(page);
    // A second player on the intro animation, advanced once and then left there as the background
    // for draw_top_page.
    page.still = desktop::new_anm_player("");
    desktop::select_animation(page.still, page.scene, TOP_PAGE_INTRO_NAME);
    top_page_advance_if_selected(page.still);
    page.title_only = desktop::new_anm_player("");
    desktop::select_animation(page.title_only, page.scene, TOP_PAGE_INTRO_NAME);
    // Hides each OBJ_ instance except the two logo objects, so this copy of the intro can lie over
    // another drawing and add just the title.
    for (const std::uint32_t identity : desktop::find_instances_with_prefix(page.title_only, "OBJ_")) {
        const std::string_view name = scene_object_name(*page.scene, identity);
        desktop::set_instance_visibility(page.title_only, identity,
                                         name == TOP_PAGE_LOGO_PLUS || name == TOP_PAGE_LOGO);
    }
    // Runs the title ahead at load time, so draw_top_page can show it without advancing it.
    for (std::uint32_t i = 0; i < TOP_PAGE_TITLE_ONLY_FRAMES; ++i) top_page_advance_if_selected(page.title_only);
    page.menu_backdrop = desktop::new_anm_player("");
    desktop::select_animation(page.menu_backdrop, page.scene, TOP_PAGE_MENU_NAME);

    // Needs the camera and the menu backdrop selected above, so it cannot move further up.
    auto cutout = build_town_cutout(page.scene, page.camera, page.menu_backdrop, art);
    if (!cutout) return std::unexpected(std::move(cutout.error()));
    page.cutout = std::move(*cutout);

    page.intro = desktop::new_anm_player("");
    desktop::select_animation(page.intro, page.scene, TOP_PAGE_INTRO_NAME);
    page.rankings_backdrop = desktop::new_anm_player("");
    page.rankings_strap_in = desktop::new_anm_player("");
    page.rankings_strap_loop = desktop::new_anm_player("");
    desktop::select_animation(page.rankings_backdrop, page.scene, TOP_PAGE_RANKINGS_NAMES[0]);
    desktop::select_animation(page.rankings_strap_in, page.scene, TOP_PAGE_RANKINGS_NAMES[1]);
    desktop::select_animation(page.rankings_strap_loop, page.scene, TOP_PAGE_RANKINGS_NAMES[2]);
    page.confirm_mask = confirm_mask;
    return page;
}

draw::DrawList step_top_page(TopPage& page, const desktop::ScreenPad& pad) {
    desktop::Layers layers = desktop::screen_layers(page.camera);
    // Only fresh presses are read here; holding a direction does not repeat the move.
    const std::uint32_t flags = pad.pressed;
    const bool confirm = (flags & page.confirm_mask) != 0;

    if (page.menu_state == TOP_PAGE_INTRO) {
        if (!page.intro_sound_sent) {
            page.sound_requests.push_back(TOP_PAGE_SOUND_INTRO);
            page.intro_sound_sent = true;
        }
        // An intro without a scene never reports an end, so a confirm press is what leaves this
        // state.
        const bool ended = page.intro.scene ? desktop::advance_animation(page.intro) : false;
        desktop::draw_animation(page.intro, layers);
        if (page.show_title_only) desktop::draw_animation(page.title_only, layers);
        // The confirm that skips the intro is used up here: the menu branch belongs to the same
        // else chain and first reads input in the next step.
        if (ended || confirm) {
            page.menu_state = TOP_PAGE_MENU;
            page.sound_requests.push_back(TOP_PAGE_SOUND_MENU);
            top_page_start_flash(page);
        }
    } else if (page.menu_state == TOP_PAGE_MENU) {
        const std::uint64_t c = page.cursor;
        if ((flags & (desktop::SCREEN_PAD_UP | desktop::SCREEN_PAD_DOWN)) != 0) {
            // Wraps at both ends: up from 0 gives (0 + 4) % 5 = 4, down from 4 gives (4 + 1) % 5 =
            // 0. Up wins when both are pressed, and a move takes precedence over a confirm in the
            // same step.
            page.cursor = (flags & desktop::SCREEN_PAD_UP) != 0 ? (c + 4) % 5 : (c + 1) % 5;
            if (page.cursor != c) page.sound_requests.push_back(TOP_PAGE_SOUND_MOVE);
        } else if (confirm) {
            // Rows 1 and 2 report 3 at once and stay in the menu; the other rows first run through
            // the confirming steps.
            if (c == 1 || c == 2) {
                page.result = 3;
            } else {
                page.menu_state = TOP_PAGE_CONFIRMING;
                page.confirm_count = 0;
                page.sound_requests.push_back(c == 0 ? TOP_PAGE_SOUND_ENTER : TOP_PAGE_SOUND_CONFIRM);
            }
        }
    }

    // A separate test, not another else, so that the step which ends the intro already draws the
    // menu. Only the row under the cursor is advanced; the others keep their frame.
    if (page.menu_state != TOP_PAGE_INTRO) {
        top_page_advance_if_selected(page.menu_backdrop);
        desktop::draw_animation(page.menu_backdrop, layers);
        if (page.cursor < page.menu_items.size()) {
            desktop::AnmPlayer& item = page.menu_items[page.cursor];
            desktop::advance_animation(item);
            desktop::draw_animation(item, layers);
        }
    }
    if (page.menu_state == TOP_PAGE_CONFIRMING) {
        // The confirming press itself already counts as 1, so the result comes 32 steps after it,
        // when the count reaches 33. The cursor cannot change meanwhile, because the confirming
        // state reads no input.
        const auto count = static_cast<std::uint8_t>(page.confirm_count + 1);
        if (count >= TOP_PAGE_CONFIRM_STEPS) {
            page.menu_state = TOP_PAGE_MENU;
            // Row 0 gives 0, row 3 gives 1 and row 4 gives 2. The result stays set until
            // reset_top_page_menu clears it.
            page.result = page.cursor == 0 ? 0 : page.cursor == 3 ? 1 : 2;
        } else {
            page.confirm_count = count;
        }
    }
    desktop::push_flash_slots(page.flashes, layers);
    return draw_title_model(page, std::move(layers));
}

// Advances nothing, so repeated calls show the same settled picture.
draw::DrawList draw_top_page(TopPage& page) {
    desktop::Layers layers = desktop::screen_layers(page.camera);
    desktop::draw_animation(page.still, layers);
    desktop::draw_animation(page.title_only, layers);
    return draw_title_model(page, std::move(layers));
}

draw::DrawList draw_rankings_backdrop(TopPage& page) {
    desktop::Layers layers = desktop::screen_layers(page.camera);
    desktop::advance_animation(page.rankings_backdrop);
    desktop::draw_animation(page.rankings_backdrop, layers);
    if (page.strap_in_done) {
        desktop::advance_animation(page.rankings_strap_loop);
        desktop::draw_animation(page.rankings_strap_loop, layers);
    } else {
        // The step in which the entrance ends still draws the entrance; the loop takes over in the
        // next call.
        page.strap_in_done = desktop::advance_animation(page.rankings_strap_in);
        desktop::draw_animation(page.rankings_strap_in, layers);
    }
    return desktop::finish_layers(std::move(layers));
}

// Leaves title_only at the frame it has reached, which is where reenter_top_page picks it up.
// Pending sound requests are discarded.
void reset_top_page_menu(TopPage& page) {
    page.cursor = 0;
    page.menu_state = TOP_PAGE_INTRO;
    desktop::select_animation(page.intro, page.scene, TOP_PAGE_INTRO_NAME);
    desktop::select_animation(page.menu_backdrop, page.scene, TOP_PAGE_MENU_NAME);
    top_page_select_camera(page);
    for (std::size_t r = 0; r < page.menu_items.size() && r < TOP_PAGE_ROW_NAMES.size(); ++r)
        desktop::select_animation(page.menu_items[r], page.scene, TOP_PAGE_ROW_NAMES[r]);
    page.sound_requests.clear();
    page.intro_sound_sent = false;
    page.result = TOP_PAGE_NO_RESULT;
    page.show_title_only = false;
    page.flashes = {};
}

void reenter_top_page(TopPage& page) {
    // Has to come first, because the reset clears show_title_only and selects the intro again.
    reset_top_page_menu(page);
    page.show_title_only = true;
    // Skipped when the title has already reached the settled frame; an animation that ends earlier
    // leaves the loop through the first break.
    while (page.title_only.scene && page.title_only.frame < TOP_PAGE_SETTLED_FRAME) {
        const std::uint32_t before = page.title_only.frame;
        if (desktop::advance_animation(page.title_only)) break;
        // A looping animation shorter than the settled frame wraps instead of getting there.
        if (page.title_only.frame <= before) break;
    }
    // title_only already draws the two logos in this mode, so the intro's own copies are hidden to
    // avoid drawing them twice.
    for (const std::string_view name : {TOP_PAGE_LOGO, TOP_PAGE_LOGO_PLUS})
        if (const auto identity = desktop::find_instance(page.intro, name))
            desktop::set_instance_visibility(page.intro, *identity, false);
}

// Rebuilds the command order as panels, everything else, then title, keeping the relative order
// within each group. Takes over the layers and finishes them itself, so callers must have pushed
// all their drawing before.
draw::DrawList draw_title_model(const TopPage& page, desktop::Layers&& layers) {
    draw::DrawList list = desktop::finish_layers(std::move(layers));
    // The reordering below moves commands; it would leave any entry index of the list pointing elsewhere.
    if (!list.flagged.empty() || !list.prim_callbacks.empty() || !list.model_callbacks.empty())
        data::invariant_failure("top-page drawing with flagged entries or callbacks");
    const data::SceneResource& scene = *page.scene;
    std::vector<draw::Cmd> first;
    std::vector<draw::Cmd> middle;
    std::vector<draw::Cmd> last;
    for (draw::Cmd& cmd : list.cmds) {
        // Commands that are not model draws pass through unchanged in the middle group.
        auto* boxed = std::get_if<draw::Box<draw::ModelDraw>>(&cmd);
        if (boxed == nullptr) {
            middle.push_back(std::move(cmd));
            continue;
        }
        draw::ModelDraw& model = **boxed;
        if (model.callback) data::invariant_failure("top-page drawing with a model callback");
        const std::string_view name = scene_object_name(scene, model.clump_id);
        // Screen objects are dropped from the list altogether.
        if (top_page_is_screen_object(name)) continue;
        if (top_page_is_title_object(name)) {
            // Amounts to a translation by -69 in x applied after the matrix. A row ending in 0
            // stays as it is, while (10, 5, 0, 1) becomes (-59, 5, 0, 1).
            for (std::size_t r = 0; r < 4; ++r)
                model.model_view[r * 4] -= TOP_PAGE_TITLE_SHIFT * model.model_view[r * 4 + 3];
            // With no depth and a place at the end of the list, the title lands on top of the
            // rest.
            model.state.depth = draw::Depth::NONE;
            last.push_back(std::move(cmd));
        } else if (top_page_is_panel_object(name)) {
            // The sprite lies over the second panel's own quads, measured before its model is replaced.
            std::optional<draw::Cmd> sprite;
            // The helper gets the list while its commands are being iterated, so it must not add
            // to list.cmds itself; it hands the sprite back instead. The shift matches the one
            // given to the title.
            if (name == "MDL_xdtback1")
                sprite = push_cutout_sprite(page.cutout, scene, model, list, -TOP_PAGE_TITLE_SHIFT);
            // Both panels switch to the cutout's object, whichever of the two names they had.
            model.clump_id = page.cutout.panel_object;
            for (draw::DrawPart& part : model.parts) part.part_flag = 0x10;
            first.push_back(std::move(cmd));
            // Directly after its panel, so the sprite covers that panel but stays below the middle
            // and title groups.
            if (sprite) first.push_back(std::move(*sprite));
        } else {
            middle.push_back(std::move(cmd));
        }
    }
    // Safe to replace only now that the loop has moved out every command it keeps.
    list.cmds = std::move(first);
    std::move(middle.begin(), middle.end(), std::back_inserter(list.cmds));
    std::move(last.begin(), last.end(), std::back_inserter(list.cmds));
    return list;
}

}  // namespace ostwend::toppage

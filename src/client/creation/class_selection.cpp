/*
 * Builds and runs a six-way class picker whose whole state sits in one struct kept between calls.
 * Loading puts the camera, stage, background and class players on a single scene and returns
 * either a complete screen or an error text. Reset then brings the cursor, the result and the
 * looping clips to a known start. The step function turns pad bits into a cursor move or a result,
 * advances the background and the highlighted class, and queues the picture into layers. The
 * caller reads the outcome from the result field, which goes back to pending only through reset.
 */
#include "client/creation/class_selection.hpp"

#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/native/host_single.hpp"
#include "data/tables/tables_release.hpp"
#include "desktop/layers.hpp"
#include "desktop/screen_frame.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

// Indexed by class number, as are the object names, the labels and the screen's clips and
// descriptions. One cursor value picks from several of them, so a change of order or length here
// has to be made in the others too.
constexpr std::array<std::string_view, 6> CLASS_ANIMATIONS{"ANM_xdtcsel0", "ANM_xdtcsel1", "ANM_xdtcsel2",
                                                           "ANM_xdtcsel3", "ANM_xdtcsel4", "ANM_xdtcsel5"};
// Classes 3 and 4 hide each other's number.
constexpr std::array<std::string_view, 6> CLASS_INFO_OBJECTS{"OBJ_class_info_00", "OBJ_class_info_01",
                                                             "OBJ_class_info_02", "OBJ_class_info_04",
                                                             "OBJ_class_info_03", "OBJ_class_info_05"};
constexpr std::array<std::string_view, 6> CLASS_LABELS{
    "lathrim-creation-class-0", "lathrim-creation-class-1", "lathrim-creation-class-2",
    "lathrim-creation-class-3", "lathrim-creation-class-4", "lathrim-creation-class-5"};
constexpr std::string_view CLASS_STAGE_ANIMATION = "ANM_xdtstcl1";
constexpr std::uint32_t CLASS_LEFT = 0x8000;
constexpr std::uint32_t CLASS_RIGHT = 0x2000;
constexpr std::uint8_t CLASS_BOX_TOP[] = {0x02, 0x06, 0x1C, 0x03, 0xFF};
constexpr std::uint8_t CLASS_BOX_BOTTOM[] = {0x04, 0x07, 0x1C, 0x05, 0xFF};

/// Selects the class's animation again and hides its information object; false when the object is absent.
bool restart_class_clip(ClassSelectionScreen& screen, std::size_t cls) {
    desktop::AnmPlayer& player = screen.class_clips[cls];
    // A clip that loops passes through both steps again, so the information object is hidden on
    // every pass and not just on the first.
    desktop::select_animation(player, screen.scene, CLASS_ANIMATIONS[cls]);
    const auto info = desktop::find_instance(player, CLASS_INFO_OBJECTS[cls]);
    if (!info) return false;
    desktop::set_instance_visibility(player, *info, false);
    return true;
}

void draw_description_box(ClassSelectionScreen& screen, desktop::Layers& layers) {
    fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 6);
    fieldui::use_standard_grid(batch);
    batch.pen_x = fieldui::cell_units(76);
    batch.pen_y = fieldui::cell_units(292);
    batch.alpha = 128;
    batch.base_colour = {128, 128, 128};
    fieldui::draw_window_stream(batch, 1, 0, CLASS_BOX_TOP);
    fieldui::draw_window_stream(batch, 2, 0, CLASS_BOX_BOTTOM);
    // The frame is collected in the batch and rendered at layer 229; the description goes to 230,
    // so the two never share a layer number.
    fieldui::render_cell_batch(batch.items, screen.window_skin, layers, 1.0f, creation_full_scissor(), 229);

    const std::string& line = screen.descriptions[screen.cursor];
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    // Half the width is taken off 286 to centre the line there: a width of 200 starts it at 186,
    // an empty line at 286 itself.
    const float width = static_cast<float>(creation_text_width(bytes, screen.name_substitution));
    draw_creation_text(layers, screen.fonts, screen.name_substitution, bytes, 286.0f - width / 2.0f, 298.0f, 230,
                       CREATION_GREY, creation_full_scissor());
}

}  // namespace

std::expected<ClassSelectionScreen, std::string> load_class_selection_screen(std::shared_ptr<const data::Archive> source,
                                                                            desktop::FontBundle fonts,
                                                                            std::uint32_t confirm_mask,
                                                                            const data::ReleaseData& release) {
    data::LoadProfile profile("character-edit", CREATION_MEMBER);
    auto digest = data::load_creation_digest(release);
    if (!digest) return std::unexpected(digest.error().text());
    // The digest comes from the release, so that has to load first. The scene is then moved into
    // the screen before any player is made, because every player below is built on screen.scene.
    auto scene = load_verified_creation_scene(*source, *digest);
    if (!scene) return std::unexpected(std::move(scene.error()));

    ClassSelectionScreen screen;
    screen.scene = std::move(*scene);
    auto camera = new_named_anm_player(screen.scene, "lathrim-creation-camera", CREATION_CAMERA);
    if (!camera) return std::unexpected(std::move(camera.error()));
    auto stage = new_named_anm_player(screen.scene, "lathrim-creation-class-stage", CLASS_STAGE_ANIMATION);
    if (!stage) return std::unexpected(std::move(stage.error()));
    // Never advanced again: they keep the pose of this first step.
    desktop::advance_animation(*camera);
    // The step function draws this clip but does not advance it, so this one advance decides the
    // stage picture for the whole visit.
    desktop::advance_animation(*stage);
    auto background = new_named_anm_player(screen.scene, "lathrim-creation-background", CREATION_BACKGROUND);
    if (!background) return std::unexpected(std::move(background.error()));
    for (std::size_t cls = 0; cls < CLASS_ANIMATIONS.size(); ++cls) {
        auto player = new_named_anm_player(screen.scene, CLASS_LABELS[cls], CLASS_ANIMATIONS[cls]);
        if (!player) return std::unexpected(std::move(player.error()));
        screen.class_clips[cls] = std::move(*player);
    }
    // The players already have their animation selected; this pass hides the information objects
    // and proves that all six exist. That check is what lets later restarts ignore the returned
    // bool.
    for (std::size_t cls = 0; cls < CLASS_ANIMATIONS.size(); ++cls)
        if (!restart_class_clip(screen, cls))
            return std::unexpected(fmt::format("{}: missing {}", CREATION_MEMBER, CLASS_INFO_OBJECTS[cls]));
    screen.name_substitution = desktop::default_name_substitution();
    auto window = load_creation_skin(*source, "xwindow", "TEX_xwindo00");
    if (!window) return std::unexpected(std::move(window.error()));
    auto descriptions = data::load_class_descriptions(release);
    if (!descriptions) return std::unexpected(descriptions.error().text());

    // The target has exactly six slots and the move does no bounds check, so the release must
    // supply no more than six descriptions.
    std::move(descriptions->begin(), descriptions->end(), screen.descriptions.begin());
    screen.fonts = std::move(fonts);
    screen.camera_clip = std::move(*camera);
    screen.stage_clip = std::move(*stage);
    screen.background_clip = std::move(*background);
    screen.window_skin = std::move(*window);
    screen.confirm_mask = confirm_mask;
    return screen;
}

// Leaves the camera, stage, skin, descriptions and confirm mask as loaded, so one loaded screen
// can serve several visits. An index of 7 is clamped to 5.
void reset_class_selection_screen(ClassSelectionScreen& screen, std::uint64_t class_index) {
    screen.cursor = std::min<std::uint64_t>(class_index, 5);
    screen.result = ClassSelectionResult{};
    desktop::select_animation(screen.background_clip, screen.scene, CREATION_BACKGROUND);
    // The load found every information object, so restarting always finds it again.
    for (std::size_t cls = 0; cls < CLASS_ANIMATIONS.size(); ++cls) restart_class_clip(screen, cls);
}

draw::DrawList class_selection_screen(ClassSelectionScreen& screen, const input::PadFrame& pad) {
    // Held-button repeats count for moving only. Confirm and cancel look at fresh presses, so
    // holding a button down cannot choose a class by repeat.
    const std::uint32_t moves = pad.pressed | pad.repeat;
    if ((moves & CLASS_LEFT) != 0) {
        // Adding 5 modulo 6 steps back by one without going below zero in the unsigned cursor: 0
        // becomes 5, and 3 becomes 2.
        screen.cursor = (screen.cursor + 5) % 6;
    } else if ((moves & CLASS_RIGHT) != 0) {
        screen.cursor = (screen.cursor + 1) % 6;
    } else if ((pad.pressed & screen.confirm_mask) != 0) {
        screen.result = ClassSelectionResult{.tag = ClassSelectionTag::Chosen, .class_index = screen.cursor};
    } else if ((pad.pressed & ((screen.confirm_mask & 0x20) + 0x20)) != 0) {
        // Cancel is whichever of 0x20 and 0x40 is not confirm. A mask of 0x20 gives 0x20 + 0x20 =
        // 0x40, while a mask of 0x40 gives 0 + 0x20 = 0x20.
        screen.result = ClassSelectionResult{.tag = ClassSelectionTag::Cancelled};
    }

    if (desktop::advance_animation(screen.background_clip))
        desktop::select_animation(screen.background_clip, screen.scene, CREATION_BACKGROUND);
    // Only the highlighted class moves on. The other clips hold their position, so returning to a
    // class resumes its animation where it was left, as a cursor move does not restart it.
    if (desktop::advance_animation(screen.class_clips[screen.cursor])) restart_class_clip(screen, screen.cursor);

    desktop::Layers layers = desktop::screen_layers(screen.camera_clip);
    desktop::draw_animation(screen.background_clip, layers);
    desktop::draw_animation(screen.stage_clip, layers);
    desktop::draw_animation(screen.class_clips[screen.cursor], layers);
    draw_description_box(screen, layers);
    return desktop::finish_layers(std::move(layers));
}

// Both arguments are taken by value; this gives up its own reference to the archive, loads nothing
// and returns the same text whatever it is given.
std::string reject_class_selection_comparison(std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts) {
    source.reset();
    (void)fonts;
    return "lathrim-class-selection comparison is development-only";
}

}  // namespace ostwend::client

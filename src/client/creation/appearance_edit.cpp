/*
 * Runs a character appearance form as a small state machine: an entry animation, the editable
 * form, and then either a confirmed result or an exit animation that ends in a cancelled one.
 * Loading builds the clips once; opening picks the class and prepares them for a run; the frame
 * function then takes the pad state and returns what to draw. All state lives in the screen object
 * that is passed around. A changed field rebuilds the avatar, which waits as pending until the
 * next editing frame takes it over. Results, sounds and avatar errors are left in the screen
 * object for the caller to pick up.
 */
#include "client/creation/appearance_edit.hpp"

#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "desktop/screen_frame.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"

namespace ostwend::client {

namespace {

// Indexed by class, giving the index into the four-element entry and static clip arrays. Class 0
// uses group 2, for example. Its order must match that of the animation and label tables below.
constexpr std::array<std::uint8_t, 6> EDIT_CLASS_GROUPS{2, 3, 1, 0, 1, 1};
constexpr std::array<std::string_view, 4> EDIT_ENTRY_ANIMATIONS{"ANM_xdtced05", "ANM_xdtced06", "ANM_xdtced08",
                                                           "ANM_xdtced10"};
constexpr std::array<std::string_view, 4> EDIT_STATIC_ANIMATIONS{"ANM_xdtces05", "ANM_xdtces06", "ANM_xdtces08",
                                                            "ANM_xdtces10"};
// Group 1 is shared by classes 2, 4 and 5; the others belong to classes 3, 0 and 1.
constexpr std::array<std::string_view, 4> EDIT_ENTRY_LABELS{"lathrim-appearance-entry-class-3", "lathrim-appearance-entry-shared",
                                                       "lathrim-appearance-entry-class-0", "lathrim-appearance-entry-class-1"};
constexpr std::array<std::string_view, 4> EDIT_STATIC_LABELS{
    "lathrim-appearance-static-class-3", "lathrim-appearance-static-shared", "lathrim-appearance-static-class-0",
    "lathrim-appearance-static-class-1"};
// Indexed by the appearance's colour value, in the same order as the labels below.
constexpr std::array<std::string_view, 6> EDIT_COLOUR_ANIMATIONS{"ANM_xdtcls00", "ANM_xdtcls01", "ANM_xdtcls02",
                                                            "ANM_xdtcls03", "ANM_xdtcls04", "ANM_xdtcls05"};
constexpr std::array<std::string_view, 6> EDIT_COLOUR_LABELS{
    "lathrim-appearance-color-red",   "lathrim-appearance-color-blue",  "lathrim-appearance-color-yellow",
    "lathrim-appearance-color-green", "lathrim-appearance-color-brown", "lathrim-appearance-color-purple"};
constexpr std::string_view EDIT_ENTRY_STAGE = "ANM_xdtstce0";
constexpr std::string_view EDIT_RETURN_STAGE = "ANM_xdtstcl0";
constexpr std::string_view EDIT_RETURN_CLASS = "ANM_xdtcedst";

// One position for each model letter. The letter and its cursor share the entry, so moving one
// moves both.
constexpr std::array<std::array<std::int32_t, 2>, 10> EDIT_MODEL_ANCHORS{
    {{66, 131}, {94, 131}, {122, 131}, {151, 131}, {178, 131}, {206, 131}, {234, 131}, {262, 131}, {291, 131}, {318, 131}}};
constexpr std::array<std::array<std::int32_t, 2>, 3> EDIT_BODY_ROW_ANCHORS{{{67, 279}, {94, 279}, {122, 279}}};
constexpr std::array<std::array<std::int32_t, 2>, 3> EDIT_BODY_COLUMN_ANCHORS{{{206, 279}, {234, 279}, {262, 279}}};
constexpr std::array<std::int32_t, 2> EDIT_DONE_ANCHOR{267, 324};
// One position for each edit row. Rows count from 1, so row 5, the Done row, is the last entry.
constexpr std::array<std::array<std::int32_t, 2>, 5> EDIT_ROW_ANCHORS{{{30, 100}, {30, 158}, {30, 246}, {164, 246}, {260, 322}}};
// One letter for each model anchor, in the same order. The model count of a class must not exceed
// these ten.
constexpr std::string_view EDIT_MODEL_LABELS = "ABCDEFGHIJ";
constexpr std::string_view EDIT_BODY_ROW_LABELS = "TAS";
constexpr std::string_view EDIT_BODY_COLUMN_LABELS = "BNS";

constexpr std::uint32_t EDIT_UP = 0x1000;
constexpr std::uint32_t EDIT_RIGHT = 0x2000;
constexpr std::uint32_t EDIT_DOWN = 0x4000;
constexpr std::uint32_t EDIT_LEFT = 0x8000;

// Makes a player and moves it on by one step, so that it already has a pose when it is first
// drawn. A failure to create it is returned unchanged.
std::expected<desktop::AnmPlayer, std::string> edit_advanced_player(const CreationScene& scene, std::string_view label,
                                                               std::string_view animation) {
    auto player = new_named_anm_player(scene, label, animation);
    if (player) desktop::advance_animation(*player);
    return player;
}

// Replaces the whole record, so everything but the class goes back to its default. This runs when
// the entry animation ends, which is why edits from an earlier run don't survive a new opening.
void edit_reset_fields(AppearanceEditScreen& screen) {
    screen.appearance = data::CreationAppearance{.class_index = std::min<std::uint64_t>(screen.class_index, 5)};
}

// Each cursor keeps its own state in the screen, picked by `which`, so a slot must stay with the
// same list from frame to frame. Targets are 1 to 5 for the edit row, the model index for models,
// and offsets from 10 and 13 for the two body lists, which keeps those apart.
void edit_draw_cursor_at(AppearanceEditScreen& screen, desktop::Layers& layers, std::size_t which,
                    const std::array<std::int32_t, 2>& anchor, std::int32_t target) {
    fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 6);
    batch.alpha = 128;
    batch.base_colour = {128, 128, 128};
    draw_creation_cursor(screen.cursors[which], batch, fieldui::cell_units(anchor[0]), fieldui::cell_units(anchor[1]),
                         target, 1, CREATION_CURSOR_POINTER);
    // Without a window sheet only the rendering is skipped; the cursor call above has already run.
    if (!screen.skins.window_sheet) return;
    fieldui::render_cell_batch(batch.items, *screen.skins.window_sheet, layers, 1.0f, fieldui::text_scissor(), 231);
}

void edit_draw_label(AppearanceEditScreen& screen, desktop::Layers& layers, std::string_view text,
                const std::array<std::int32_t, 2>& anchor, bool centred) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    float x = static_cast<float>(anchor[0]);
    // Centres on a point 10 to the right of the anchor: anchor 66 with a text width of 12 starts
    // at 70. The width is measured with the same name substitution as the drawing, or the text
    // would sit off centre.
    if (centred) x = x + 10.0f - static_cast<float>(creation_text_width(bytes, screen.name_substitution)) / 2.0f;
    draw_creation_text(layers, screen.fonts, screen.name_substitution, bytes, x, static_cast<float>(anchor[1]), 230,
                       CREATION_GREY);
}

// Advances the static and colour clips as well as drawing them, so it must run just once a frame.
// Editing and Confirmed both use it, so the form keeps moving after confirmation.
void edit_draw_form(AppearanceEditScreen& screen, desktop::Layers& layers) {
    const data::CreationAppearance& a = screen.appearance;
    desktop::AnmPlayer& still = screen.static_clips[creation_class_group(a.class_index)];
    // The remainder keeps an out-of-range colour inside the clip array.
    desktop::AnmPlayer& colour = screen.colour_clips[a.colour % screen.colour_clips.size()];
    desktop::advance_animation(still);
    desktop::advance_animation(colour);
    desktop::draw_animation(screen.background_clip, layers);
    desktop::draw_animation(screen.steady_stage_clip, layers);
    // Needs the Shown state. A change made earlier in the same frame has already set the state to
    // Pending, so that frame is drawn without the avatar.
    if (screen.avatar_slot == AvatarSlot::Shown && screen.avatar)
        draw_creation_avatar(layers, *screen.avatar, a, 140.0f, 0.0f);
    desktop::draw_animation(still, layers);
    desktop::draw_animation(colour, layers);

    // A row outside 1 to 5 is drawn as row 1, which keeps the anchor index valid.
    const std::uint8_t row = a.edit_row >= 1 && a.edit_row <= 5 ? a.edit_row : 1;
    edit_draw_cursor_at(screen, layers, 0, EDIT_ROW_ANCHORS[row - 1], row);
    edit_draw_cursor_at(screen, layers, 1, EDIT_MODEL_ANCHORS[a.model % EDIT_MODEL_ANCHORS.size()], a.model);
    edit_draw_cursor_at(screen, layers, 2, EDIT_BODY_ROW_ANCHORS[a.body_row % 3], 10 + a.body_row);
    edit_draw_cursor_at(screen, layers, 3, EDIT_BODY_COLUMN_ANCHORS[a.body_column % 3], 13 + a.body_column);

    // The number of letters depends on the class; the anchors beyond it stay empty.
    const std::uint8_t models = data::CREATION_MODEL_COUNTS[std::min<std::uint64_t>(a.class_index, 5)];
    for (std::uint8_t m = 0; m < models; ++m) edit_draw_label(screen, layers, EDIT_MODEL_LABELS.substr(m, 1), EDIT_MODEL_ANCHORS[m], true);
    for (std::size_t i = 0; i < 3; ++i) edit_draw_label(screen, layers, EDIT_BODY_ROW_LABELS.substr(i, 1), EDIT_BODY_ROW_ANCHORS[i], true);
    for (std::size_t i = 0; i < 3; ++i)
        edit_draw_label(screen, layers, EDIT_BODY_COLUMN_LABELS.substr(i, 1), EDIT_BODY_COLUMN_ANCHORS[i], true);
    edit_draw_label(screen, layers, "Done", EDIT_DONE_ANCHOR, false);
}

// Handles at most one action a frame. The order decides when several buttons are down: up, down,
// right, left, then confirm and cancel.
void edit_input(AppearanceEditScreen& screen, const input::PadFrame& pad) {
    data::CreationAppearance& a = screen.appearance;
    // Held directions repeat, while confirm and cancel below look only at new presses.
    const std::uint32_t moves = pad.pressed | pad.repeat;
    const auto moved = [&] { screen.sound_requests.push_back(creation_sound(CREATION_SOUND_MOVE)); };
    if ((moves & EDIT_UP) != 0) {
        // Row 3 goes to 2, and row 1 wraps to 5.
        a.edit_row = static_cast<std::uint8_t>(((a.edit_row + 3) % 5) + 1);  // (row - 2) mod 5, taken non-negative
        moved();
    } else if ((moves & EDIT_DOWN) != 0) {
        // Row 5 wraps to 1.
        a.edit_row = static_cast<std::uint8_t>((a.edit_row % 5) + 1);
        moved();
    } else if ((moves & EDIT_RIGHT) != 0) {
        // Sound and rebuild happen only if the call returns true, so a press that does nothing
        // costs no avatar build.
        if (data::cycle_appearance_field(a, 1)) {
            moved();
            rebuild_creation_avatar(screen);
        }
    } else if ((moves & EDIT_LEFT) != 0) {
        if (data::cycle_appearance_field(a, -1)) {
            moved();
            rebuild_creation_avatar(screen);
        }
    } else if ((pad.pressed & screen.confirm_mask) != 0 && a.edit_row == 5) {
        // Confirm counts only on the Done row. On other rows the press goes on to the cancel test,
        // which looks for the other button.
        screen.sound_requests.push_back(creation_sound(CREATION_SOUND_CONFIRM));
        // The result is not set yet; the next frame does that in the Confirmed phase.
        screen.phase = AppearancePhase::Confirmed;
    } else if ((pad.pressed & ((screen.confirm_mask & 0x20) + 0x20)) != 0) {
        // Cancel is whichever of 0x20 and 0x40 is not confirm: a confirm mask of 0x20 gives 0x20 +
        // 0x20 = 0x40, and one of 0x40 gives 0 + 0x20 = 0x20.
        screen.sound_requests.push_back(creation_sound(CREATION_SOUND_CANCEL));
        // Opening the screen doesn't select this clip, so it has to be done here, each time before
        // the exit animation plays.
        desktop::select_animation(screen.return_class_clip, screen.scene, EDIT_RETURN_CLASS);
        screen.phase = AppearancePhase::Returning;
    }
}

}  // namespace

// Classes above 5 are treated as class 5, so the result is always a valid index into the four clip
// groups.
std::uint8_t creation_class_group(std::uint64_t class_index) { return EDIT_CLASS_GROUPS[std::min<std::uint64_t>(class_index, 5)]; }

// Stops at the first failure and returns its message. The screen is a local until the end, so the
// caller never sees a half-loaded one.
std::expected<AppearanceEditScreen, std::string> load_appearance_edit_screen(std::shared_ptr<const data::Archive> source,
                                                                            desktop::FontBundle fonts,
                                                                            std::string_view digest) {
    data::LoadProfile profile("character-edit", CREATION_MEMBER);
    auto scene = load_verified_creation_scene(*source, digest);
    if (!scene) return std::unexpected(std::move(scene.error()));
    AppearanceEditScreen screen;
    screen.scene = std::move(*scene);
    // Refers to the scene inside the screen, since the local one has been moved from.
    const CreationScene& s = screen.scene;

    // The camera and the three stages keep the pose of this single step.
    auto camera = edit_advanced_player(s, "lathrim-appearance-camera", CREATION_CAMERA);
    if (!camera) return std::unexpected(std::move(camera.error()));
    auto entry_stage = edit_advanced_player(s, "lathrim-appearance-entry-stage", EDIT_ENTRY_STAGE);
    if (!entry_stage) return std::unexpected(std::move(entry_stage.error()));
    auto steady_stage = edit_advanced_player(s, "lathrim-appearance-steady-stage", CREATION_STEADY_STAGE);
    if (!steady_stage) return std::unexpected(std::move(steady_stage.error()));
    auto return_stage = edit_advanced_player(s, "lathrim-appearance-return-stage", EDIT_RETURN_STAGE);
    if (!return_stage) return std::unexpected(std::move(return_stage.error()));
    // These clips are not advanced here: the entry phase steps the one for the chosen class on
    // each frame. The index is the class group, not the class.
    for (std::size_t g = 0; g < 4; ++g) {
        auto entry = new_named_anm_player(s, EDIT_ENTRY_LABELS[g], EDIT_ENTRY_ANIMATIONS[g]);
        if (!entry) return std::unexpected(std::move(entry.error()));
        screen.entry_clips[g] = std::move(*entry);
    }
    for (std::size_t g = 0; g < 4; ++g) {
        auto still = new_named_anm_player(s, EDIT_STATIC_LABELS[g], EDIT_STATIC_ANIMATIONS[g]);
        if (!still) return std::unexpected(std::move(still.error()));
        screen.static_clips[g] = std::move(*still);
    }
    for (std::size_t c = 0; c < 6; ++c) {
        auto colour = new_named_anm_player(s, EDIT_COLOUR_LABELS[c], EDIT_COLOUR_ANIMATIONS[c]);
        if (!colour) return std::unexpected(std::move(colour.error()));
        screen.colour_clips[c] = std::move(*colour);
    }
    auto window = load_creation_skin(*source, "xwindow", "TEX_xwindo00");
    if (!window) return std::unexpected(std::move(window.error()));
    screen.name_substitution = desktop::default_name_substitution();
    auto background = new_named_anm_player(s, "lathrim-appearance-background", CREATION_BACKGROUND);
    if (!background) return std::unexpected(std::move(background.error()));
    auto return_class = new_named_anm_player(s, "lathrim-appearance-return-class", EDIT_RETURN_CLASS);
    if (!return_class) return std::unexpected(std::move(return_class.error()));

    screen.fonts = std::move(fonts);
    screen.skins.window_sheet = std::move(*window);
    screen.camera_clip = std::move(*camera);
    screen.background_clip = std::move(*background);
    screen.entry_stage_clip = std::move(*entry_stage);
    screen.steady_stage_clip = std::move(*steady_stage);
    screen.return_stage_clip = std::move(*return_stage);
    screen.return_class_clip = std::move(*return_class);
    // Moved last, as the scene and skin loads above read through it. The screen keeps it because
    // every avatar rebuild loads from it.
    screen.source = std::move(source);
    return screen;
}

// Clears what an earlier run left behind, including its result, sounds and avatar error. The other
// appearance fields stay until the entry animation ends and are then reset.
void open_appearance_edit_screen(AppearanceEditScreen& screen, std::uint64_t class_index) {
    // Stored already limited, so the phases can use it as an index.
    screen.class_index = std::min<std::uint64_t>(class_index, 5);
    screen.appearance.class_index = screen.class_index;
    screen.phase = AppearancePhase::Entry;
    screen.avatar_slot = AvatarSlot::None;
    screen.avatar.reset();
    screen.pending_avatar.reset();
    screen.result = AppearanceResult::Pending;
    screen.sound_requests.clear();
    screen.avatar_error.reset();
    for (CreationCursor& cursor : screen.cursors) reset_creation_cursor(cursor);
    // Only the clips of the chosen group are selected again, but all six colour clips are, because
    // the colour can change while editing.
    const std::uint8_t group = creation_class_group(screen.class_index);
    desktop::select_animation(screen.background_clip, screen.scene, CREATION_BACKGROUND);
    desktop::select_animation(screen.entry_clips[group], screen.scene, EDIT_ENTRY_ANIMATIONS[group]);
    desktop::select_animation(screen.static_clips[group], screen.scene, EDIT_STATIC_ANIMATIONS[group]);
    for (std::size_t c = 0; c < 6; ++c) desktop::select_animation(screen.colour_clips[c], screen.scene, EDIT_COLOUR_ANIMATIONS[c]);
}

// Returns to the form after a confirmation, without the entry animation and with the edits and
// avatar kept. Both fields must change: in the Confirmed phase the next frame would set the result
// again.
void resume_appearance_edit_screen(AppearanceEditScreen& screen) {
    screen.result = AppearanceResult::Pending;
    screen.phase = AppearancePhase::Editing;
}

// Builds an avatar for the current fields and parks it as pending. On failure the message is
// stored and the slot becomes None, which also stops input in the editing phase.
void rebuild_creation_avatar(AppearanceEditScreen& screen) {
    // This message stays in place when the fields can't be packed into a code, in which case no
    // build is tried.
    std::expected<CreationAvatar, std::string> built = std::unexpected(std::string("invalid creation appearance"));
    if (const auto code = data::pack_appearance_code(screen.appearance))
        built = build_creation_avatar(world::archive_scene_source(screen.source), *code);
    if (built) {
        // The avatar shown before stays in its own member until the next editing frame replaces
        // it.
        screen.pending_avatar = std::move(*built);
        screen.avatar_slot = AvatarSlot::Pending;
        return;
    }
    screen.avatar_error = std::move(built.error());
    screen.pending_avatar.reset();
    screen.avatar_slot = AvatarSlot::None;
}

// Call once a frame. Each phase advances its own clips and draws, and a phase change takes effect
// on the following call.
draw::DrawList appearance_edit_screen(AppearanceEditScreen& screen, const input::PadFrame& pad) {
    // Runs in every phase, so the background doesn't jump when the phase changes.
    desktop::advance_animation(screen.background_clip);
    desktop::Layers layers = desktop::screen_layers(screen.camera_clip);
    switch (screen.phase) {
        case AppearancePhase::Entry: {
            desktop::AnmPlayer& entry = screen.entry_clips[creation_class_group(screen.class_index)];
            const bool ended = desktop::advance_animation(entry);
            desktop::draw_animation(screen.background_clip, layers);
            desktop::draw_animation(screen.entry_stage_clip, layers);
            desktop::draw_animation(entry, layers);
            if (ended) {
                // The fields must be reset before the avatar is built from them. This frame still
                // shows the entry clip; the form appears on the next one.
                edit_reset_fields(screen);
                rebuild_creation_avatar(screen);
                screen.phase = AppearancePhase::Editing;
            }
            break;
        }
        case AppearancePhase::Editing:
            if (screen.avatar_slot == AvatarSlot::Pending) {
                // Taking over the pending avatar comes before the input check, so the same frame
                // can already accept input.
                screen.avatar = std::move(screen.pending_avatar);
                screen.pending_avatar.reset();
                screen.avatar_slot = AvatarSlot::Shown;
            }
            // After a failed build the editor only draws until it is opened again.
            if (screen.avatar_slot == AvatarSlot::Shown) edit_input(screen, pad);
            edit_draw_form(screen, layers);
            break;
        case AppearancePhase::Confirmed:
            // Set again on every frame while the form stays on view, until the caller resumes,
            // reopens or leaves the screen.
            screen.result = AppearanceResult::Confirmed;
            edit_draw_form(screen, layers);
            break;
        case AppearancePhase::Returning: {
            const bool ended = desktop::advance_animation(screen.return_class_clip);
            desktop::draw_animation(screen.background_clip, layers);
            desktop::draw_animation(screen.return_stage_clip, layers);
            desktop::draw_animation(screen.return_class_clip, layers);
            // Cancelling is reported only once the exit clip has ended, while a confirmation has
            // no animation to wait for.
            if (ended) screen.result = AppearanceResult::Cancelled;
            break;
        }
    }
    return desktop::finish_layers(std::move(layers));
}

}  // namespace ostwend::client

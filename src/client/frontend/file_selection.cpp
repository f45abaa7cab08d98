/*
 * Keeps and draws the screen on which a character slot is chosen, with SelectorScene as the state
 * shared from step to step. build_selector_preview takes a slot's avatar from empty to built to
 * shown, and only a shown one is drawn. update_selector_countdown stores the seconds that
 * file_selection_screen prints, so it has to run first in a step for the number to be current.
 * file_selection_screen moves the fades, draws the panels in builders of their own, adopts the
 * finished commands into the main builder and pushes them there in groups, each under a layer
 * number.
 */
#include "client/frontend/file_selection.hpp"

#include "protocol/admission/appearance.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/native/host_trig.hpp"
#include "desktop/anm.hpp"
#include "desktop/kanji.hpp"
#include "desktop/scene_view.hpp"
#include "desktop/screen_frame.hpp"
#include "desktop/shadow.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/text_canvas.hpp"
#include "fieldui/cells/window_stream.hpp"
#include "world/field/field_clumps.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/scene_cache.hpp"
#include "data/scene/scene_resource.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bit>

namespace ostwend::client {

namespace {

// Indices into scene.fade, which holds one alpha per panel. step_selector_fades writes the entries
// and file_selection_screen reads them back in the same step.
constexpr std::size_t PANEL_SLOT_WINDOW = 0;
constexpr std::size_t PANEL_DIALOG = 1;
constexpr std::size_t PANEL_CONFIRM = 2;
constexpr std::size_t PANEL_CHOICE = 3;
constexpr std::size_t PANEL_INFORMATION = 4;

// Radians: 0.3926991 is 22.5 degrees and 0.7853982 is 45 degrees. The sign picks the side to which
// the avatar turns.
constexpr float EIGHTH_TURN_DOWN = -0.3926991f;  // -pi/8
constexpr float EIGHTH_TURN_UP = 0.3926991f;
constexpr float QUARTER_TURN_DOWN = -0.7853982f;  // -pi/4
constexpr float QUARTER_TURN_UP = 0.7853982f;

// Indexed by the class byte of an appearance code. preview_placement takes its range check from
// the size of this table, so adding a row also admits another class. A row ends up as the
// translation row of the preview's matrix.
constexpr std::array<std::array<float, 3>, 6> CLASS_POSITIONS{{
    {-91.0f, -115.0f, 289669.0f},
    {-89.0f, -115.0f, 289669.0f},
    {-91.0f, -115.0f, 289669.0f},
    {-105.0f, -126.0f, 289307.0f},
    {-89.0f, -115.0f, 289669.0f},
    {-96.0f, -119.0f, 289525.0f},
}};

// The sums are done in int, so neither end can wrap before it is clamped. From 0 a panel needs six
// steps to reach full (24, 48, 72, 96, 120, 128), and from 128 five steps to vanish (100, 72, 44,
// 16, 0).
void fade(std::uint8_t& alpha, bool shown) {
    alpha = shown ? static_cast<std::uint8_t>(std::min(alpha + 24, 128)) : static_cast<std::uint8_t>(std::max(alpha - 28, 0));
}

// The body code matters only for class 3 with a model of 4 or more: body 2 then gives pi/4 and
// body 3 gives pi/8. Class 2 changes sides at model 3, and the other classes ignore both
// arguments.
float class_angle(std::uint8_t cls, std::uint8_t body, std::uint8_t model) {
    switch (cls) {
        case 2: return model >= 3 ? EIGHTH_TURN_UP : EIGHTH_TURN_DOWN;
        case 3:
            if (model < 2) return EIGHTH_TURN_UP;
            if (model <= 3) return QUARTER_TURN_UP;
            return body >= 3 ? EIGHTH_TURN_UP : QUARTER_TURN_UP;
        case 4: return QUARTER_TURN_DOWN;
        default: return EIGHTH_TURN_DOWN;  // classes 0, 1 and 5
    }
}


constexpr SelectorRgb SELECTOR_GREY{128, 128, 128};
constexpr SelectorRgb SELECTOR_DIM{56, 56, 56};
constexpr SelectorRgb SELECTOR_WARNING{128, 76, 76};
constexpr std::uint64_t SELECTOR_GLYPH_ROWS = 8192 / 64;  // an 8 KiB glyph sheet
// Groups are not pushed in the order of these numbers: the preview goes in first with 244, then
// 242, then 245, and the backdrop last with 243.
constexpr std::int16_t SELECTOR_TEXT_LAYER = 242;
constexpr std::int16_t SELECTOR_BACKDROP_LAYER = 243;
constexpr std::int16_t SELECTOR_AVATAR_LAYER = 244;
constexpr std::int16_t SELECTOR_DIALOG_LAYER = 245;
// Not exactly zero, because pi/2 has no exact float. The preview's matrix keeps the tiny terms
// this value produces.
constexpr float SELECTOR_COS_QUARTER_TURN = 4.371139e-8f;  // the single-precision cosine of pi/2

// A fresh builder over the default desktop view, as every panel is drawn.
desktop::Layers selector_panel_layers() {
    desktop::Layers layers;
    layers.scene_view = desktop::default_scene_view();
    return layers;
}

// The panel's picture moved into the group that is pushed into the main builder as one.
void selector_merge_panel(desktop::Layers& main, desktop::Layers&& panel, std::vector<draw::Cmd>& group) {
    // The panel is used up here. Its commands are appended, so the order of the merge calls is the
    // order inside the group, and nothing reaches a layer of the main builder until the caller
    // pushes that group.
    std::vector<draw::Cmd> cmds = desktop::adopt_finished_list(main, desktop::finish_layers(std::move(panel)));
    for (draw::Cmd& cmd : cmds) group.push_back(std::move(cmd));
}

void selector_render_cells(const SelectorScene& scene, desktop::Layers& layers, const fieldui::CellBatch& batch) {
    fieldui::render_batch_with_skin(batch.items, scene.skin, layers, 1.0f, fieldui::sheet_scissor(0));
}

// The three window streams of a dialog: top border, two body rows, bottom border, w cells wide, with its caption
// in block letters.
void selector_dialog_frame(fieldui::CellBatch& batch, std::int32_t x, std::int32_t y, std::uint8_t width,
                           std::string_view caption) {
    fieldui::draw_framed_window(batch, x, y, width, 2, caption);
}

// An empty result means no line, and the caller then skips the label. That covers a question
// without a record as well as a dialog that is still fading out after the mode has moved on to one
// without a message: its frame fades alone.
std::string selector_dialog_message(fieldui::SlotState mode, const SlotCharacter* record) {
    switch (mode) {
        case fieldui::SlotState::CreateQuestion: return "Create a new character?";
        case fieldui::SlotState::StartQuestion:
            return record ? fmt::format("{}: Start this character?", record->name) : std::string();
        case fieldui::SlotState::DeleteQuestion:
            return record ? fmt::format("{}: Delete this character?", record->name) : std::string();
        case fieldui::SlotState::DeleteCountdown: return "Are you sure you want to delete your character?";
        case fieldui::SlotState::LeaveQuestion: return "Return to the desktop?";
        default: return {};
    }
}

draw::Vertex selector_backdrop_vertex(const desktop::Scissor& scissor, std::int32_t x, std::int32_t y,
                                      const std::array<std::uint8_t, 4>& rgba) {
    // The clipped position counts sixteenths, so the origin is taken off first and the rest
    // divided by 16: a gx of 28672 gives 0, 28680 gives 0.5 and 28688 gives 1. Widening to 64 bits
    // before the subtraction lets a point left of or above the origin come out negative.
    const auto [gx, gy] = desktop::offset_clip_rect(scissor, data::native_i32_to_f32(x), data::native_i32_to_f32(y));
    return draw::Vertex{.x = static_cast<float>(std::int64_t{gx} - 28672) / 16.0f,
                        .y = static_cast<float>(std::int64_t{gy} - 29184) / 16.0f,
                        .rgba = rgba};
}

// Corners top-left, bottom-left, top-right, bottom-right as one blended strip.
draw::Prim selector_backdrop_quad(const desktop::Scissor& scissor, std::array<std::int32_t, 4> box,
                                  const std::array<std::uint8_t, 4>& top, const std::array<std::uint8_t, 4>& bottom) {
    // The box is left, top, right, bottom. The strip needs this zigzag order of corners for its
    // two triangles to cover the whole rectangle.
    draw::Prim prim;
    prim.kind = draw::PrimKind::TriangleStrip;
    // Needed for the vertical gradient: the top and bottom corners carry different colours, which
    // are blended between them.
    prim.gouraud = true;
    prim.vertices.push_back(selector_backdrop_vertex(scissor, box[0], box[1], top));
    prim.vertices.push_back(selector_backdrop_vertex(scissor, box[0], box[3], bottom));
    prim.vertices.push_back(selector_backdrop_vertex(scissor, box[2], box[1], top));
    prim.vertices.push_back(selector_backdrop_vertex(scissor, box[2], box[3], bottom));
    prim.state.scissor = draw::FULL_FRAME_SCISSOR;
    prim.state.depth = draw::Depth::NONE;
    prim.state.blend = draw::Blend::ALPHA;
    return prim;
}

// The tinted backdrop behind the preview: blue at the top for a character, grey for an empty slot.
void selector_draw_backdrop(desktop::Layers& main, bool occupied) {
    desktop::Layers panel = selector_panel_layers();
    const desktop::Scissor scissor = desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO,
                                                               data::native_i32_to_f32(512),
                                                               data::native_i32_to_f32(384), data::NATIVE_ONE,
                                                               data::NATIVE_ONE);
    // Only the blue part differs, 192 against 8. The alpha stays at 96, so both variants cover
    // what lies behind them equally.
    const std::array<std::uint8_t, 4> top = occupied ? std::array<std::uint8_t, 4>{8, 8, 192, 96}
                                                     : std::array<std::uint8_t, 4>{8, 8, 8, 96};
    std::vector<draw::Cmd> prims;
    prims.emplace_back(selector_backdrop_quad(scissor, {96, 88, 236, 318}, top, {128, 128, 128, 96}));
    // The same 140 by 230 box moved 4 right and 4 down, in one flat dark colour with a lower alpha
    // than the gradient.
    prims.emplace_back(selector_backdrop_quad(scissor, {100, 92, 240, 322}, {32, 32, 32, 64}, {32, 32, 32, 64}));
    desktop::push_layer_group(panel, SELECTOR_BACKDROP_LAYER, std::move(prims));
    std::vector<draw::Cmd> group;
    selector_merge_panel(main, std::move(panel), group);
    desktop::push_layer_group(main, SELECTOR_BACKDROP_LAYER, std::move(group));
}

// The shown preview, its idle clip one step on, lit and turned by its class, clipped to the backdrop.
void selector_draw_preview(desktop::Layers& main, SlotPreview& preview) {
    // The clip is stepped as part of drawing, so it moves only in steps in which the preview is
    // shown, and by one step for each picture.
    step_preview_clip(preview);
    const std::optional<PreviewPlacement> placement = preview_placement(preview.appearance);
    if (!placement) return;  // a preview is only built for a code that names a model

    // Taken before the avatar adds its commands, so that the clipping below applies to those added
    // since and leaves the background already in the builder alone.
    const desktop::LayerMark mark = desktop::layer_marks(main);
    const float c = data::host_cosf(placement->angle);
    const float s = data::host_sinf(placement->angle);
    constexpr float e = SELECTOR_COS_QUARTER_TURN;
    const auto& p = placement->position;
    // The translation sits in the fourth row, so points are row vectors. At angle 0 the model's x
    // stays x, its y goes to -z and its z goes to y, apart from the tiny e terms; the angle then
    // turns the model in the x-z plane.
    const draw::Matrix4 model{c,      0.0f, -s,     0.0f,  //
                              -s,     -e,   -c,     0.0f,  //
                              -e * s, 1.0f, -e * c, 0.0f,  //
                              p[0],   p[1], p[2],   1.0f};
    present_creation_avatar(main, preview.avatar, SELECTOR_AVATAR_LAYER, model);
    desktop::clip_added_layer_commands(main, mark);
}

}  // namespace

// preview_state is 0 with nothing built, 1 when built but not yet shown, and 2 when shown. From
// empty, the first call builds, the second marks the preview as shown, and later calls compare its
// code with the record's.
std::expected<void, std::string> build_selector_preview(SelectorScene& scene, std::uint8_t slot,
                                                        const SlotCharacter* record) {
    // Precondition: slot is a valid index of both arrays, as it is used here without a test.
    std::uint8_t& state = scene.preview_state[slot];
    std::optional<SlotPreview>& preview = scene.previews[slot];
    if (!record) {
        preview.reset();
        state = 0;
        return {};
    }
    // The code is not compared in this step. If the record changed in the meantime, the next call
    // finds the difference in state 2.
    if (state == 1) {
        state = 2;
        return {};
    }
    // A changed code costs three calls: this one drops the old avatar, the next builds the new one
    // and the one after that shows it. The screen has no preview in between.
    if (state == 2) {
        if (preview && preview->appearance == record->appearance) return {};
        preview.reset();
        state = 0;
        return {};
    }
    // The code is checked before anything is loaded, so one that names no model is reported with
    // its own message rather than as a failed load.
    const std::array<std::uint8_t, 4>& code = record->appearance;
    if (!protocol::appearance_model_name(
            {.character_class = code[0], .colour = code[1], .variant = code[2], .model = code[3]}))
        return std::unexpected(std::string("invalid server-authoritative character appearance"));
    // An error returns before preview and state are written, so the state stays 0 and the next
    // call tries the build again.
    auto avatar = build_creation_avatar(world::archive_scene_source(scene.source), code);
    if (!avatar) return std::unexpected(std::move(avatar.error()));
    // Starts the clip from its beginning with the same values that step_preview_clip uses for a
    // restart. The clip index stays as build_creation_avatar set it.
    avatar->cursor.frame = 0;
    avatar->cursor.sample_frame = 0;
    avatar->cursor.step = 256;
    preview = SlotPreview{.avatar = std::move(*avatar), .appearance = code};
    // Set only once the preview is in place, so state 1 implies that there is an avatar to show.
    state = 1;
    return {};
}

void step_preview_clip(SlotPreview& preview) {
    world::ClipCursor& cursor = preview.avatar.cursor;
    const auto& clips = preview.avatar.body.scene->clips;
    // Tested before the index is used below. A cursor outside the list means a broken preview, not
    // bad input, hence the invariant failure instead of an error result.
    if (cursor.clip >= clips.size()) data::invariant_failure("preview clip outside the scene's clips");
    // A false result means the clip is still running and the cursor has already been moved; only a
    // true one goes on to the restart.
    if (!world::advance_field_clip(cursor.frame, cursor.sample_frame, cursor.step, clips[cursor.clip])) return;
    // The name was found when the preview was built, from the same scene.
    const auto restart = world::find_body_clip(preview.avatar.body, preview.avatar.clip_name);
    if (!restart) data::invariant_failure("preview idle clip missing from its own scene");
    // The whole cursor is replaced, clip index included, so playback returns to the clip found by
    // name even if the cursor pointed at another one.
    cursor = world::ClipCursor{.clip = restart->clip, .frame = 0, .sample_frame = 0, .step = 256};
}

void step_selector_fades(SelectorScene& scene, std::uint8_t mode) {
    // Modes 1, 3, 4, 5 and 9 show the dialog, as would any value beyond those listed. The confirm
    // window shares this flag and so rises and falls with the dialog, while the choice window
    // belongs to mode 2 alone.
    const bool dialog = !(mode == 0 || mode == 2 || mode == 6 || mode == 7 || mode == 8);
    fade(scene.fade[PANEL_SLOT_WINDOW], true);
    fade(scene.fade[PANEL_INFORMATION], true);
    fade(scene.fade[PANEL_DIALOG], dialog);
    fade(scene.fade[PANEL_CONFIRM], dialog);
    // On going from mode 2 to a dialog mode this window falls while the dialog rises, so both are
    // visible for four steps, the choice at 100, 72, 44 and 16.
    fade(scene.fade[PANEL_CHOICE], mode == 2);
}

void update_selector_countdown(SelectorScene& scene, const fieldui::SlotMenu& menu, fieldui::SlotClock::time_point now) {
    // The deadline is tested first, so countdown_seconds is asked only when there is one. Its
    // result is at most 10 and fits the byte.
    const bool waiting = menu.state == fieldui::SlotState::DeleteCountdown && menu.deadline;
    scene.countdown = waiting ? static_cast<std::uint8_t>(fieldui::countdown_seconds(menu, now)) : 0;
}

// The colour byte plays no part. For example {3, 1, 2, 4} stands at (-105, -126, 289307) and is
// turned by pi/4, because model 4 of class 3 looks at the body code and 2 is below 3.
std::optional<PreviewPlacement> preview_placement(const std::array<std::uint8_t, 4>& appearance) {
    const std::uint8_t cls = appearance[0];
    if (cls >= CLASS_POSITIONS.size()) return std::nullopt;
    return PreviewPlacement{.position = CLASS_POSITIONS[cls], .angle = class_angle(cls, appearance[2], appearance[3])};
}


void draw_selector_label(const SelectorScene& scene, desktop::Layers& layers, std::string_view text, float x, float y,
                         std::uint8_t alpha, SelectorRgb colour) {
    desktop::KanjiText canvas = desktop::new_kanji_text(SELECTOR_GLYPH_ROWS);
    canvas.sprite_limit = fieldui::TEXT_SPRITE_LIMIT;
    canvas.x = data::native_word(x);
    canvas.y = data::native_word(y);
    // The fade's alpha becomes the fourth component, so a label fades with its panel while its
    // colour stays the same.
    canvas.colour = {colour[0], colour[1], colour[2], alpha};
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    desktop::push_text(layers, scene.fonts, canvas, SELECTOR_TEXT_LAYER, fieldui::text_scissor(), bytes,
                       scene.name_substitution);
}

// The scene is not const because the cursor's trail lives in it from step to step. A kind other
// than CHOICE_START_DELETE takes the position and the trail of Confirm/Cancel.
void draw_choice_window(SelectorScene& scene, desktop::Layers& layers, std::uint8_t kind, std::uint8_t row,
                        std::uint8_t alpha) {
    // Returning here also leaves the trail untouched while the window is hidden.
    if (alpha == 0) return;
    const bool start_delete = kind == CHOICE_START_DELETE;
    const std::int32_t x = start_delete ? 214 : 207;
    const std::int32_t y = start_delete ? 160 : 202;
    // The kind sets the width directly: 4 cells for Start/Delete and 5 for Confirm/Cancel.
    const auto width = static_cast<std::uint8_t>(kind + 4);
    fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 64);
    batch.alpha = alpha;
    selector_dialog_frame(batch, x, y, width, "CHOICE");
    // Each kind has a trail of its own, since the two windows can be on screen together while one
    // fades out and the other in.
    fieldui::CursorTrail& trail = start_delete ? scene.choice_cursor : scene.confirm_cursor;
    // Rows are 20 apart, starting 16 below the window's top. Row 1 of Start/Delete gives 160 + 16
    // + 20 = 196, the height at which file_selection_screen puts "Delete"; the two have to be
    // changed together.
    fieldui::draw_cursor(trail, batch, fieldui::cell_units(x), fieldui::cell_units(y + 16 + 20 * std::int32_t{row}),
                         width, row, alpha, 3, 1, 0x808080);
    selector_render_cells(scene, layers, batch);
}

namespace {

// One line of a choice window in desktop coordinates. The position is absolute, so moving a window
// in draw_choice_window means moving its labels too.
struct SelectorChoiceLabel {
    std::string_view text;
    float x = 0.0f;
    float y = 0.0f;
    SelectorRgb colour{};
};

// A choice window and its two labels, merged into the group; nothing at alpha 0.
void selector_choice_panel(SelectorScene& scene, desktop::Layers& main, std::vector<draw::Cmd>& group,
                           std::uint8_t kind, std::uint8_t row, std::uint8_t alpha,
                           const std::array<SelectorChoiceLabel, 2>& labels) {
    if (alpha == 0) return;
    // Window and texts are separate builders merged in this order, which puts the labels after the
    // frame in the group.
    desktop::Layers window = selector_panel_layers();
    draw_choice_window(scene, window, kind, row, alpha);
    selector_merge_panel(main, std::move(window), group);
    desktop::Layers texts = selector_panel_layers();
    for (const SelectorChoiceLabel& l : labels) draw_selector_label(scene, texts, l.text, l.x, l.y, alpha, l.colour);
    selector_merge_panel(main, std::move(texts), group);
}

}  // namespace

draw::DrawList file_selection_screen(SelectorScene& scene, std::uint8_t slot, fieldui::SlotState mode,
                                     std::uint8_t confirm_choice, std::uint8_t action_choice,
                                     const SlotCharacter* record) {
    const auto mode_byte = static_cast<std::uint8_t>(mode);
    // Moved before anything is drawn, so a panel that starts to show already has alpha 24 in this
    // step's picture.
    step_selector_fades(scene, mode_byte);

    desktop::advance_animation(scene.background_clip);
    desktop::Layers main = desktop::screen_layers(scene.camera_clip);
    desktop::draw_animation(scene.background_clip, main);

    // The range of slot is tested before it indexes anything. A preview in state 1 is left out
    // until build_selector_preview has been called once more.
    if (slot < scene.previews.size() && scene.preview_state[slot] == 2 && scene.previews[slot])
        selector_draw_preview(main, *scene.previews[slot]);

    // The slot window, the slot's name and the information panel: one group of layer 242.
    std::vector<draw::Cmd> group;
    if (const std::uint8_t alpha = scene.fade[PANEL_SLOT_WINDOW]; alpha != 0) {
        desktop::Layers panel = selector_panel_layers();
        fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 512);
        batch.alpha = alpha;
        batch.pen_x = fieldui::cell_units(74);
        batch.pen_y = fieldui::cell_units(68);
        fieldui::draw_text_window(batch, 24, 12, slot, 3, 8);
        selector_render_cells(scene, panel, batch);
        selector_merge_panel(main, std::move(panel), group);
        desktop::Layers name = selector_panel_layers();
        // The name moves right by 14 for each slot: x is 102 for slot 0, 116 for slot 1 and 130
        // for slot 2.
        draw_selector_label(scene, name, record ? std::string_view(record->name) : std::string_view("Unused"),
                            static_cast<float>(74 + 14 * (slot + 2)), 56.0f, alpha, SELECTOR_GREY);
        selector_merge_panel(main, std::move(name), group);
    }
    if (const std::uint8_t alpha = scene.fade[PANEL_INFORMATION]; alpha != 0) {
        desktop::Layers panel = selector_panel_layers();
        // The 0 for an empty slot is never shown as a class, because the values below test the
        // record first. A class beyond class_names is printed as "?".
        const std::uint8_t cls = record ? record->appearance[0] : 0;
        const std::array<std::string, 3> values{
            record ? record->name : std::string("----"),
            record ? std::to_string(record->level) : std::string("----"),
            !record ? std::string("----") : cls < scene.class_names.size() ? scene.class_names[cls] : std::string("?")};
        constexpr std::array<std::string_view, 3> LABELS{"Name", "Level", "Class"};
        for (std::size_t i = 0; i < LABELS.size(); ++i) {
            const auto y = static_cast<float>(124 + 20 * i);
            draw_selector_label(scene, panel, LABELS[i], 250.0f, y, alpha, SELECTOR_GREY);
            draw_selector_label(scene, panel, values[i], 306.0f, y, alpha, SELECTOR_GREY);
        }
        selector_merge_panel(main, std::move(panel), group);
    }
    // The move leaves group in an unspecified state, so the clear below has to stay before it is
    // filled again.
    desktop::push_layer_group(main, SELECTOR_TEXT_LAYER, std::move(group));

    // The dialog and the two choice windows: one group of layer 245.
    group.clear();
    // Follows the mode and not the fade, so when the countdown mode ends the dialog takes its
    // narrow shape at once, even while it is still fading out.
    const bool wide = mode == fieldui::SlotState::DeleteCountdown;
    if (const std::uint8_t alpha = scene.fade[PANEL_DIALOG]; alpha != 0) {
        desktop::Layers panel = selector_panel_layers();
        fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 128);
        batch.alpha = alpha;
        // The wide frame starts 14 further left than the narrow one, and the message's x, 88 or
        // 102, keeps the same inset of 14 in both.
        selector_dialog_frame(batch, wide ? 74 : 88, 120, wide ? 24 : 22, "INFO");
        selector_render_cells(scene, panel, batch);
        selector_merge_panel(main, std::move(panel), group);
        desktop::Layers message = selector_panel_layers();
        const std::string line = selector_dialog_message(mode, record);
        if (!line.empty()) draw_selector_label(scene, message, line, wide ? 88.0f : 102.0f, 136.0f, alpha, SELECTOR_GREY);
        if (wide)
            draw_selector_label(scene, message, fmt::format("Deletion available in {}s", scene.countdown), 88.0f, 156.0f,
                                alpha, SELECTOR_WARNING);
        selector_merge_panel(main, std::move(message), group);
    }
    // Dims the label while seconds remain. Only the colour is decided here; confirm_choice may
    // still put the cursor on that row.
    const SelectorRgb confirm_colour = wide && scene.countdown != 0 ? SELECTOR_DIM : SELECTOR_GREY;
    selector_choice_panel(scene, main, group, CHOICE_START_DELETE, action_choice, scene.fade[PANEL_CHOICE],
                          {{{"Start", 228.0f, 176.0f, SELECTOR_GREY}, {"Delete", 228.0f, 196.0f, SELECTOR_GREY}}});
    selector_choice_panel(scene, main, group, CHOICE_CONFIRM_CANCEL, confirm_choice, scene.fade[PANEL_CONFIRM],
                          {{{"Confirm", 221.0f, 218.0f, confirm_colour}, {"Cancel", 221.0f, 238.0f, SELECTOR_GREY}}});
    desktop::push_layer_group(main, SELECTOR_DIALOG_LAYER, std::move(group));

    // Drawn whether or not a preview was, so the backdrop is there from the first step, and its
    // tint follows the record and not the avatar.
    selector_draw_backdrop(main, record != nullptr);
    return desktop::finish_layers(std::move(main));
}

}  // namespace ostwend::client

/*
 * Runs a name entry screen as a state machine: an intro clip, text editing, an OK or Cancel
 * question, and a final three-way choice that ends up in the screen's result. Load the screen
 * once, open it for each visit, then call name_entry_screen once per frame; it handles input
 * before drawing, so a new state shows in the same frame. Typed text arrives through separate
 * functions that add or remove text only while editing. The name is held as UTF-8, but its limit
 * is measured in native encoded bytes.
 */
#include "client/creation/name_entry.hpp"

#include "client/creation/creation_status_card.hpp"
#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/core/utf8.hpp"
#include "data/tables/native_text.hpp"
#include "desktop/layers.hpp"
#include "desktop/screen_frame.hpp"
#include "fieldui/cells/cell_batch.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/window_stream.hpp"

namespace ostwend::client {

namespace {

constexpr std::string_view NAME_ENTRY_ANIMATION = "ANM_xdtceni0";
constexpr std::string_view NAME_STEADY_ANIMATION = "ANM_xdtcens0";
constexpr std::uint32_t NAME_UP = 0x1000;
constexpr std::uint32_t NAME_DOWN = 0x4000;
constexpr float NAME_HALF_TURN = 3.1415927f;
constexpr float NAME_FULL_TURN = 6.2831855f;

// Rejects the control characters: 0 to 31, and 127 to 159. Spaces pass here; submit_name_entry is
// what stops a name made only of them.
bool accepted_character(std::uint32_t code_point) { return code_point >= 32 && !(code_point >= 127 && code_point <= 159); }

// These are the code points with Unicode's White_Space property, so a name of nothing but U+3000
// counts as blank too.
bool unicode_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Encodes the whole text and measures that, because a character's UTF-8 length need not match its
// encoded length.
bool name_fits(std::string_view text) { return data::encode_native_text(text).size() <= NAME_ENTRY_LIMIT_BYTES; }

/// Each accepted character of the text, in order; bytes that start no character are skipped.
template <class Visit>
void name_each_accepted(std::string_view text, Visit&& visit) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = data::utf8_char_at(text, i);
        if (!c) {
            ++i;
            continue;
        }
        // The visitor gets a view into the caller's text, not a copy, so it has to append or copy
        // what it wants to keep.
        if (accepted_character(c->code_point)) visit(text.substr(i, c->length));
        i += c->length;
    }
}

// The trail remembers where the cursor last was. Resetting it before a new list opens keeps the
// cursor from gliding over from the previous window.
void reset_dialog_cursor(NameEntryScreen& screen) { screen.cursor = fieldui::CursorTrail{}; }

// Expects text that is already encoded. Names go through encode_native_text first, while the ASCII
// literals are passed as they are.
void draw_name_entry_text(NameEntryScreen& screen, desktop::Layers& layers, std::string_view encoded, std::int32_t x,
               std::int32_t y, std::int16_t layer) {
    draw_creation_text(layers, screen.fonts, screen.name_substitution,
                       std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()),
                       static_cast<float>(x), static_cast<float>(y), layer, CREATION_GREY);
}

void name_render_on(const std::optional<fieldui::SkinRecord>& skin, const fieldui::CellBatch& batch, desktop::Layers& layers,
               std::int16_t layer) {
    if (!skin || batch.items.empty()) return;
    fieldui::render_cell_batch(batch.items, *skin, layers, 1.0f, fieldui::text_scissor(), layer);
}

void name_dialog_window(NameEntryScreen& screen, desktop::Layers& layers, std::int32_t x, std::int32_t y,
                   std::uint32_t body_rows, std::string_view caption, std::int16_t layer,
                   std::optional<std::int32_t> cursor_y) {
    fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 32);
    batch.alpha = 128;
    fieldui::draw_framed_window(batch, x, y, 12, body_rows, caption);
    // The cursor goes into the same batch after the window, and screen.choice is the row it
    // reports as its target. Without a cursor_y the window is only a frame for text.
    if (cursor_y)
        fieldui::draw_cursor(screen.cursor, batch, fieldui::cell_units(x), fieldui::cell_units(*cursor_y), 12,
                             screen.choice, 128, 3, 1, 0x808080);
    name_render_on(screen.skin.window_sheet, batch, layers, layer);
}

void draw_input_box(NameEntryScreen& screen, desktop::Layers& layers, std::size_t shown_bytes) {
    struct BoxCell {
        std::int32_t x, y, w, h, u, v;
    };
    // Two rows of left, middle and right pieces that meet at x 84 and 252; the middle is 168 wide.
    // The batch has room for these six and the caret.
    constexpr BoxCell BOX[] = {{70, 154, 14, 12, 0, 3072},    {84, 154, 168, 12, 224, 3072},
                               {252, 154, 14, 12, 448, 3072}, {70, 166, 14, 12, 0, 3648},
                               {84, 166, 168, 12, 224, 3648}, {252, 166, 14, 12, 448, 3648}};
    fieldui::CellBatch batch = fieldui::new_cell_batch(0, 0, 7);
    batch.alpha = 128;
    const auto push = [&](const BoxCell& c, std::int32_t grid_w, std::int32_t grid_h) {
        batch.grid = fieldui::CellGrid{.unit_width = grid_w, .unit_height = grid_h, .origin_u = c.u, .origin_v = c.v,
                                       .columns = 1};
        batch.pen_x = fieldui::cell_units(c.x);
        batch.pen_y = fieldui::cell_units(c.y);
        batch.cell_width = fieldui::cell_units(c.w);
        batch.cell_height = fieldui::cell_units(c.h);
        fieldui::push_cell(batch, 0, fieldui::cell_payload(), 1);
    };
    for (const BoxCell& c : BOX) push(c, 14, 12);
    // The caret shows for 30 of the 60 blink counts. It moves 7 pixels per encoded byte, not per
    // character: 79 for an empty name, 191 after 16 bytes, and a two-byte character moves it twice
    // as far.
    if (screen.blink <= 29)
        push({static_cast<std::int32_t>(79 + 7 * shown_bytes), 159, 14, 16, 2816, 1920}, 8, 16);
    name_render_on(screen.skin.keyboard_sheet, batch, layers, 236);
}

// Only draws; clips and choices move in name_state_input, apart from the avatar's own clip, which
// steps when it is drawn. A missing avatar is skipped and the rest of the screen still appears.
void name_draw_state(NameEntryScreen& screen, desktop::Layers& layers) {
    const auto avatar_at = [&](float x, float yaw) {
        if (screen.avatar) draw_creation_avatar(layers, *screen.avatar, screen.appearance, x, yaw);
    };
    switch (screen.state) {
        case NameEntryState::Intro:
            desktop::draw_animation(screen.entry_clip, layers);
            avatar_at(140.0f, 0.0f);
            break;
        case NameEntryState::Editing: {
            avatar_at(140.0f, 0.0f);
            desktop::draw_animation(screen.steady_clip, layers);
            name_dialog_window(screen, layers, 71, 130, 1, "", 236, std::nullopt);
            // The unfinished composition is joined to the committed text before encoding, so it
            // appears at the end of the name with the caret behind it, although it is not yet part
            // of the name.
            const std::string shown = data::encode_native_text(screen.committed + screen.composition);
            draw_input_box(screen, layers, shown.size());
            draw_name_entry_text(screen, layers, "16 English Char Limit", 85, 146, 236);
            draw_name_entry_text(screen, layers, shown, 84, 159, 236);
            break;
        }
        case NameEntryState::Confirming:
            avatar_at(140.0f, 0.0f);
            desktop::draw_animation(screen.steady_clip, layers);
            draw_name_entry_text(screen, layers, data::encode_native_text(screen.committed), 80, 100, 236);
            name_dialog_window(screen, layers, 85, 150, 2, "INFO", 236, std::nullopt);
            draw_name_entry_text(screen, layers, "Character name:", 99, 166, 236);
            draw_name_entry_text(screen, layers, "Is this okay?", 99, 186, 236);
            // The cursor row follows from the choice: 246 for 0 and 266 for 1, the same heights as
            // the two labels below. Move the labels and this formula together.
            name_dialog_window(screen, layers, 85, 230, 2, "", 236, 246 + 20 * screen.choice);
            draw_name_entry_text(screen, layers, "OK", 99, 246, 236);
            draw_name_entry_text(screen, layers, "Cancel", 99, 266, 236);
            break;
        case NameEntryState::FinalChoice: {
            avatar_at(-120.0f, screen.yaw);
            // The encoded string is kept in a local because the card receives only a span over its
            // bytes.
            const std::string name = data::encode_native_text(screen.committed);
            draw_creation_status_card(layers, screen.skin, screen.fonts, screen.name_substitution, screen.appearance,
                                      std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
            name_dialog_window(screen, layers, 230, 150, 2, "INFO", 234, std::nullopt);
            draw_name_entry_text(screen, layers, "Create this character.", 244, 166, 234);
            draw_name_entry_text(screen, layers, "Is this okay?", 244, 186, 234);
            name_dialog_window(screen, layers, 230, 230, 3, "", 234, 246 + 20 * screen.choice);
            draw_name_entry_text(screen, layers, "Yes", 244, 246, 234);
            draw_name_entry_text(screen, layers, "Class Selection", 244, 266, 234);
            draw_name_entry_text(screen, layers, "Point Allocation", 244, 286, 234);
            break;
        }
    }
}

void name_state_input(NameEntryScreen& screen, const input::PadFrame& pad) {
    // Yields whichever of 0x20 and 0x40 is not the confirm button: a confirm mask of 0x20 gives
    // 0x20 + 0x20 = 0x40, and a mask of 0x40 gives 0 + 0x20 = 0x20.
    const std::uint32_t cancel = (screen.confirm_mask & 0x20) + 0x20;
    switch (screen.state) {
        case NameEntryState::Intro:
            // The intro cannot be skipped: the pad is ignored until the entry clip reports its
            // end. Editing ignores the pad as well and is left through submit_name_entry.
            if (desktop::advance_animation(screen.entry_clip)) screen.state = NameEntryState::Editing;
            break;
        case NameEntryState::Editing:
            screen.blink = static_cast<std::uint8_t>((screen.blink + 1) % 60);
            desktop::advance_animation(screen.steady_clip);
            break;
        case NameEntryState::Confirming:
            desktop::advance_animation(screen.steady_clip);
            // Cancel is tested first and wins when both buttons go down together. The committed
            // name is kept, so editing resumes where it stopped, and blink 0 shows the caret at
            // once.
            if ((pad.pressed & cancel) != 0) {
                screen.state = NameEntryState::Editing;
                screen.blink = 0;
                break;
            }
            // With two rows, up and down both mean the other row. The move comes before the
            // confirm test, so a move and a confirm in the same frame pick the new row.
            if ((pad.repeat & (NAME_UP | NAME_DOWN)) != 0) screen.choice ^= 1;
            if ((pad.pressed & screen.confirm_mask) == 0) break;
            if (screen.choice == 1) {
                screen.state = NameEntryState::Editing;
                screen.blink = 0;
            } else {
                // The final list starts with a fresh cursor trail, its first row selected and the
                // avatar facing its starting direction.
                reset_dialog_cursor(screen);
                screen.yaw = 0.0f;
                screen.state = NameEntryState::FinalChoice;
                screen.choice = 0;
            }
            break;
        case NameEntryState::FinalChoice:
            desktop::advance_animation(screen.steady_clip);
            screen.yaw += 0.005f;
            // Keeps the angle at or below half a turn, so the float stays small however long the
            // screen is open. At 0.005 per call a full turn takes about 1257 calls.
            if (screen.yaw > NAME_HALF_TURN) screen.yaw -= NAME_FULL_TURN;
            if ((pad.repeat & NAME_UP) != 0) {
                // Adding 2 modulo 3 steps back one row without going below zero: 0 becomes 2, and
                // 2 becomes 1. Up wins if both directions repeat together.
                screen.choice = static_cast<std::uint8_t>((screen.choice + 2) % 3);
            } else if ((pad.repeat & NAME_DOWN) != 0) {
                screen.choice = static_cast<std::uint8_t>((screen.choice + 1) % 3);
            }
            if ((pad.pressed & cancel) != 0) {
                screen.state = NameEntryState::Editing;
                screen.blink = 0;
            } else if ((pad.pressed & screen.confirm_mask) != 0) {
                // The result is the row number: 0 for Yes, 1 for Class Selection, 2 for Point
                // Allocation. The state does not change, so the caller has to read the result and
                // leave the screen.
                screen.result = screen.choice;
            }
            break;
    }
}

}  // namespace

// Does all the loading that can fail before it builds the screen, and returns the first error, so
// a caller never receives a half-filled screen.
std::expected<NameEntryScreen, std::string> load_name_entry_screen(std::shared_ptr<const data::Archive> source,
                                                                  desktop::FontBundle fonts, std::uint32_t confirm_mask) {
    data::LoadProfile profile("character-edit", CREATION_MEMBER);
    auto stage = load_creation_stage(*source, "name");
    if (!stage) return std::unexpected(std::move(stage.error()));
    auto keyboard = load_creation_skin(*source, "xskeybo0", "TEX_xskeybo0");
    if (!keyboard) return std::unexpected(std::move(keyboard.error()));
    auto entry = new_named_anm_player(stage->scene, "lathrim-name-entry", NAME_ENTRY_ANIMATION);
    if (!entry) return std::unexpected(std::move(entry.error()));
    auto steady = new_named_anm_player(stage->scene, "lathrim-name-steady", NAME_STEADY_ANIMATION);
    if (!steady) return std::unexpected(std::move(steady.error()));

    NameEntryScreen screen;
    // The scene can be moved out only now, because both named players above were made from it.
    screen.scene = std::move(stage->scene);
    screen.name_substitution = desktop::default_name_substitution();
    screen.fonts = std::move(fonts);
    screen.skin.window_sheet = std::move(stage->window_sheet);
    screen.skin.keyboard_sheet = std::move(*keyboard);
    screen.skin.ascii_sheet = std::move(stage->ascii_sheet);
    // Puts one portrait in the list, which open_name_entry_screen relies on when it loads into
    // portraits.front().
    screen.skin.portraits.push_back(std::move(stage->portrait));
    screen.camera_clip = std::move(stage->camera_clip);
    screen.stage_clip = std::move(stage->stage_clip);
    screen.background_clip = std::move(stage->background_clip);
    screen.entry_clip = std::move(*entry);
    screen.steady_clip = std::move(*steady);
    // Moved last, since the loads above still read the archive through this pointer.
    screen.source = std::move(source);
    screen.confirm_mask = confirm_mask;
    return screen;
}

// Prepares a loaded screen for a new visit by clearing the text and result and restarting the
// clips. The choice is not set here because submit_name_entry does so before a list appears.
// Failures go into screen.error and the screen still runs.
void open_name_entry_screen(NameEntryScreen& screen, const data::CreationAppearance& appearance) {
    screen.appearance = appearance;
    screen.state = NameEntryState::Intro;
    screen.committed.clear();
    screen.composition.clear();
    screen.yaw = 0.0f;
    reset_dialog_cursor(screen);
    screen.result = NAME_ENTRY_NONE;
    screen.blink = 0;
    screen.error.reset();
    desktop::select_animation(screen.background_clip, screen.scene, CREATION_BACKGROUND);
    desktop::select_animation(screen.entry_clip, screen.scene, NAME_ENTRY_ANIMATION);
    desktop::select_animation(screen.steady_clip, screen.scene, NAME_STEADY_ANIMATION);
    // The steady clip needs a frame in advance: in the frame where the intro ends, it is drawn
    // without having been advanced by name_state_input.
    desktop::advance_animation(screen.steady_clip);

    const auto code = data::pack_appearance_code(appearance);
    if (!code) {
        screen.error = code.error().text();
        // Drops the avatar of an earlier visit, so that it is not shown for an appearance that
        // cannot be packed.
        screen.avatar.reset();
        return;
    }
    auto avatar = build_creation_avatar(world::archive_scene_source(screen.source), *code);
    if (avatar) {
        screen.avatar = std::move(*avatar);
    } else {
        screen.error = std::move(avatar.error());
        screen.avatar.reset();
    }
    // Shares screen.error with the avatar, so a failed portrait load puts its own text there.
    load_code_portrait(*screen.source, *code, screen.skin.portraits.front(), screen.error);
}

// The background moves on in every state, while the camera and stage clips are not advanced here
// and keep the frame they were loaded with. Background and stage are drawn before the parts that
// depend on the state.
draw::DrawList name_entry_screen(NameEntryScreen& screen, const input::PadFrame& pad) {
    desktop::advance_animation(screen.background_clip);
    name_state_input(screen, pad);
    desktop::Layers layers = desktop::screen_layers(screen.camera_clip);
    desktop::draw_animation(screen.background_clip, layers);
    desktop::draw_animation(screen.stage_clip, layers);
    name_draw_state(screen, layers);
    return desktop::finish_layers(std::move(layers));
}

void insert_name_text(NameEntryScreen& screen, std::string_view text) {
    if (screen.state != NameEntryState::Editing) return;
    // A character that does not fit is dropped; a later, narrower one may still fit.
    name_each_accepted(text, [&](std::string_view character) {
        // Tests the whole name with the new character added, as only the total encoded size
        // matters. The composition is left out of the count here.
        if (name_fits(screen.committed + std::string(character))) screen.committed += character;
    });
}

void set_name_composition(NameEntryScreen& screen, std::string_view text) {
    // Each call replaces the composition instead of adding to it. Clearing before the state test
    // means that a call outside editing still removes leftover text.
    screen.composition.clear();
    if (screen.state != NameEntryState::Editing) return;
    name_each_accepted(text, [&](std::string_view character) {
        // The committed text counts too, so what is shown in the box stays within the limit.
        if (name_fits(screen.committed + screen.composition + std::string(character))) screen.composition += character;
    });
}

void name_entry_backspace(NameEntryScreen& screen) {
    if (screen.state != NameEntryState::Editing || screen.committed.empty()) return;
    // Steps back over UTF-8 continuation bytes, which have the form 10xxxxxx, to the start of the
    // last character. For C3 A9 the cut begins at 1, finds a continuation byte, moves to 0 and
    // removes both. The composition is not touched.
    std::size_t cut = screen.committed.size() - 1;
    while (cut > 0 && (static_cast<std::uint8_t>(screen.committed[cut]) & 0xC0) == 0x80) --cut;
    screen.committed.resize(cut);
}

// True means that the screen was editing and took the request, not that the name was accepted: a
// blank name also returns true and leaves the state unchanged.
bool submit_name_entry(NameEntryScreen& screen) {
    if (screen.state != NameEntryState::Editing) return false;
    bool visible = false;
    // Stops at the first character that is not white space; one is enough to make the name usable.
    for (std::size_t i = 0; i < screen.committed.size() && !visible;) {
        const auto c = data::utf8_char_at(screen.committed, i);
        if (!c) break;
        visible = !unicode_white_space(c->code_point);
        i += c->length;
    }
    if (!visible) return true;
    // Text still being composed is discarded, so only the committed name goes on to the question,
    // which opens with OK selected.
    screen.composition.clear();
    reset_dialog_cursor(screen);
    screen.state = NameEntryState::Confirming;
    screen.choice = 0;
    return true;
}

// Loads nothing: it gives up its own reference to the archive and returns the same message for
// whatever it is given.
std::string reject_name_entry_comparison(std::shared_ptr<const data::Archive> source, desktop::FontBundle fonts) {
    source.reset();
    (void)fonts;
    return "lathrim-name-entry comparison is development-only";
}

}  // namespace ostwend::client

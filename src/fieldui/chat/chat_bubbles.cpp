/*
 * Keeps recent chat lines in a few slots and works out where each appears as a speech bubble.
 * add_speech_bubble fills a slot; each frame place_chat_bubbles matches the filled slots to the
 * anchors by identity, projects the speaker's head, and falls back to a party panel position when
 * the speaker is off screen. draw_chat_bubbles then draws text and frame from those placements.
 * Placing is not a pure query: it also frees slots whose speaker has no anchor.
 */
#include "fieldui/chat/chat_bubbles.hpp"

#include "data/view/screen_projection.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/hud/hud_drawings.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace ostwend::fieldui {

namespace {

constexpr data::NativeFloat BUBBLE_HEAD_FACTOR{0x3F666666u};  // 0.9
constexpr std::int32_t BUBBLE_HEIGHT = 30;
constexpr std::int32_t BUBBLE_LEFT = 32;
constexpr std::int32_t BUBBLE_RIGHT = 480;
constexpr std::int32_t BUBBLE_GLYPH_WIDTH = 7;
constexpr std::int32_t BUBBLE_PANEL_STRIDE = 170;
constexpr std::int32_t BUBBLE_PANEL_LEFT = 64;
constexpr std::int32_t BUBBLE_PANEL_TOP = 360;
constexpr std::int32_t BUBBLE_PANEL_TOP_MENU = 312;

// std::unordered_map has no standard hash for std::array, so the bytes are folded in one by one;
// multiplying after each xor makes their order count.
struct BubbleIdentityHash {
    std::size_t operator()(const std::array<std::uint8_t, 16>& id) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint8_t b : id) h = (h ^ b) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

// Bounds are inclusive, so y = 49 passes and 48 does not. An invalid projection counts as off
// screen whatever its coordinates.
bool bubble_on_screen(const data::ScreenPoint& p) {
    return p.valid != 0 && p.x >= -19 && p.x <= 471 && p.y >= 49 && p.y <= 279;
}

// The index picks the party panel. With a roster it is the member's place in it, even for the
// local player; without one only the local player has a panel, at 0.
std::optional<std::int32_t> bubble_party_index(const FieldUi& ui, const std::array<std::uint8_t, 16>& speaker) {
    if (ui.party_roster) {
        const auto& members = *ui.party_roster;
        const auto found = std::find_if(members.begin(), members.end(),
                                        [&](const RosterMember& m) { return m.player_id == speaker; });
        if (found == members.end()) return std::nullopt;
        return static_cast<std::int32_t>(found - members.begin());
    }
    if (ui.local_identity && *ui.local_identity == speaker) return 0;
    return std::nullopt;
}

/// Moves y up past every band it overlaps, rescanning from the first after each move, then records its band.
std::int32_t bubble_stack(std::vector<std::int32_t>& bands, std::int32_t y) {
    for (std::size_t i = 0; i < bands.size();) {
        const std::int32_t t = bands[i];
        // Bands are 30 high and may touch. With bands 150 and 200, y = 185 clears the first but
        // hits the second and moves to 170, which now overlaps the first, so the rescan takes it
        // to 120. Each move lowers y, so the loop ends.
        if (t < y + BUBBLE_HEIGHT && y < t + BUBBLE_HEIGHT) {
            y = t - BUBBLE_HEIGHT;
            i = 0;
        } else {
            ++i;
        }
    }
    bands.push_back(y);
    return y;
}

}  // namespace

std::uint32_t chat_bubble_alpha(std::uint16_t age) {
    // Integer steps up to 72 at age 10: age 5 gives 36 and an alpha of 64, and full age gives 128.
    const std::uint32_t p = age > 9 ? 72u : age * 72u / 10u;
    // 72 x 128 x 233024 passes the signed 32-bit range; unsigned keeps the full-age product exact.
    return (p * 128u * 233024u) >> 24;
}

void add_speech_bubble(FieldUi& ui, const std::array<std::uint8_t, 16>& speaker, std::string_view text) {
    auto& slots = ui.bubble_slots;
    // The text has to be tested as well, since freeing a slot resets the text and leaves the old
    // speaker in place.
    auto at = std::find_if(slots.begin(), slots.end(), [&](const ChatBubbleSlot& s) { return s.text && s.speaker == speaker; });
    if (at == slots.end()) at = std::find_if(slots.begin(), slots.end(), [](const ChatBubbleSlot& s) { return !s.text; });
    // Among equally old slots the first is replaced. The new entry starts at age 0, so its fade-in
    // begins again.
    if (at == slots.end())
        at = std::max_element(slots.begin(), slots.end(),
                              [](const ChatBubbleSlot& a, const ChatBubbleSlot& b) { return a.age < b.age; });
    *at = ChatBubbleSlot{.text = std::string(text.substr(0, 40)), .speaker = speaker, .age = 0};
}

std::vector<ChatBubblePlacement> place_chat_bubbles(FieldUi& ui, const data::ScreenTransform& view,
                                                    std::span<const SpeakerAnchor> anchors) {
    std::vector<ChatBubblePlacement> placed;
    const ChatLogLayout& layout = ui.chat_log.layout;
    if (!layout.enabled) return placed;
    if (layout.hide_in_menus && any_window_open(ui)) return placed;
    if (std::none_of(ui.bubble_slots.begin(), ui.bubble_slots.end(),
                     [](const ChatBubbleSlot& s) { return s.text.has_value(); }))
        return placed;
    // draw_chat_bubbles dereferences the skins whenever it gets a placement, and relies on this
    // check.
    if (!ui.window_skins) return placed;

    std::unordered_map<std::array<std::uint8_t, 16>, const SpeakerAnchor*, BubbleIdentityHash> by_identity;
    by_identity.reserve(anchors.size());
    // For a repeated identity the last anchor wins. The map points into anchors and must not
    // outlive the call.
    for (const SpeakerAnchor& a : anchors) by_identity.insert_or_assign(a.identity, &a);
    std::vector<std::int32_t> bands;

    for (std::size_t index = 0; index < ui.bubble_slots.size(); ++index) {
        ChatBubbleSlot& slot = ui.bubble_slots[index];
        if (!slot.text) continue;
        const auto anchor = by_identity.find(slot.speaker);
        if (anchor == by_identity.end()) {
            slot.text.reset();
            continue;
        }
        data::NativeVec4 point = anchor->second->position;
        const data::NativeFloat h = data::native_mul(anchor->second->body_height, BUBBLE_HEAD_FACTOR);
        const data::ScreenPoint projected =
            data::project_to_screen(view, point, data::NativeVec3{data::NATIVE_ZERO, data::NATIVE_ZERO, h});
        const bool on_screen = bubble_on_screen(projected);
        const std::int32_t sx = projected.valid != 0 ? projected.x : 0;
        std::int32_t y = projected.valid != 0 ? projected.y - 16 : -16;

        // Width is 7 units a byte, so the 40-byte limit makes 280 at most.
        const auto w = static_cast<std::int32_t>(BUBBLE_GLYPH_WIDTH * slot.text->size());
        std::int32_t x0 = 0;
        std::uint8_t head = 0;
        if (on_screen) {
            // The text starts a third of its width left of the speaker: at sx = 200 with w = 70,
            // x0 is 177.
            x0 = sx - w / 3;
            head = 1;
        } else if (const auto party = bubble_party_index(ui, slot.speaker)) {
            // Panels are 170 apart: party index 1 centres on 234, less the same third of the
            // width.
            x0 = BUBBLE_PANEL_STRIDE * *party + BUBBLE_PANEL_LEFT - w / 3;
            y = ui.personal_menu_state != 0 ? BUBBLE_PANEL_TOP_MENU : BUBBLE_PANEL_TOP;
        } else {
            continue;
        }
        // Texts reach the slots at 40 bytes at most; a longer one is held at the left bound, not clamped past it.
        const std::int32_t x = std::clamp(x0, BUBBLE_LEFT, std::max(BUBBLE_LEFT, BUBBLE_RIGHT - w));
        // Tells the frame how far clamping moved the text: sx = 40 and w = 105 give x0 = 5, x = 32
        // and a tail of -27. Left of the bound, the tail stays at a third of the width.
        const std::int32_t tail = sx >= BUBBLE_LEFT ? x0 - x : -(w / 3);
        // Runs once y is final and only for bubbles that are placed, so earlier slots keep their
        // height and later ones move up.
        y = bubble_stack(bands, y);

        const bool own = ui.local_identity && *ui.local_identity == slot.speaker;
        placed.push_back({.slot = index,
                          .x = x,
                          .y = y,
                          .width = w,
                          .colour_index = own ? CHAT_BUBBLE_OWN_COLOUR : CHAT_BUBBLE_OTHER_COLOUR,
                          .fade = static_cast<std::uint8_t>(slot.age > 9 ? 72u : slot.age * 72u / 10u),
                          .text_colour = 0x00808080u | (chat_bubble_alpha(slot.age) << 24),
                          .head = head,
                          .tail_offset = tail});
    }
    return placed;
}

void draw_chat_bubbles(FieldUi& ui, desktop::Layers& layers, const data::ScreenTransform& view,
                       std::span<const SpeakerAnchor> anchors) {
    const auto placed = place_chat_bubbles(ui, view, anchors);
    if (placed.empty()) return;
    const WindowSkins& skins = *ui.window_skins;
    for (const ChatBubblePlacement& b : placed) {
        // The placement holds a slot index rather than the text, so the slots must not change
        // between placing and drawing.
        draw_font_text(skins, layers, static_cast<float>(b.x), static_cast<float>(b.y), *ui.bubble_slots[b.slot].text,
                       b.text_colour, false, CHAT_BUBBLE_TEXT_LAYER);
        const auto frame = draw_bubble_frame(b.x, b.y, b.width, b.colour_index, b.fade, b.head, b.tail_offset);
        present_cell_batch(frame, skins, layers, 1.0f);
    }
}

}  // namespace ostwend::fieldui

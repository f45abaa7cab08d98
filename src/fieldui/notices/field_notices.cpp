/*
 * Words queued notices and shows them one at a time in the menu message window. show_next_notice
 * takes the oldest notice off the queue, notice_lines turns it into one or two lines, and
 * open_notice_window loads them and starts the fade. Nothing leaves the queue while the menu is
 * open or the window is busy, so the caller has to keep calling. The lines carry '#' codes of
 * their own, so player names have each '#' doubled before they are joined in.
 */
#include "fieldui/notices/field_notices.hpp"

#include "data/native/native_float.hpp"
#include "fieldui/state/field_ui.hpp"
#include "platform/logging.hpp"

#include <array>

namespace ostwend::fieldui {

namespace {

constexpr std::array<std::string_view, 3> LOOT_RULES{"Round Robin", "Random", "Each Take"};
constexpr std::int16_t NOTICE_FADE_START = -24;
constexpr std::int16_t NOTICE_DELAY = 10;
constexpr std::int32_t NOTICE_X = 39;
constexpr std::int32_t NOTICE_Y = 240;

// A rule index past the table names no rule rather than reading beyond it.
std::string_view loot_rule(std::uint8_t rule) { return rule < LOOT_RULES.size() ? LOOT_RULES[rule] : ""; }

std::string text_of(const std::optional<std::string>& text) { return text.value_or(std::string()); }


// Starts from the default substitution and replaces only the first name, so the window still gets
// a usable set when there is no player.
desktop::NameSubstitution speaker(const FieldUi& ui) {
    desktop::NameSubstitution names = desktop::default_name_substitution();
    if (ui.player) names.first = message_bytes(ui.player->name);
    return names;
}

void open_notice_window(desktop::MessageWindow& w, const desktop::MessageLines& lines,
                        const desktop::NameSubstitution& names) {
    const bool frame_up = w.kind == desktop::WINDOW_KIND_MESSAGE &&
                          (w.frame_state == desktop::WINDOW_FADING_IN || w.frame_state == desktop::WINDOW_SHOWN);
    // A message frame already fading in or shown keeps its alpha, and only the text fades in anew.
    // A frame of another kind, or one fading out, starts again from the beginning.
    if (!frame_up) {
        w.kind = desktop::WINDOW_KIND_MESSAGE;
        w.frame_state = desktop::WINDOW_FADING_IN;
        w.frame_alpha = NOTICE_FADE_START;
    }
    w.text_state = desktop::WINDOW_FADING_IN;
    w.text_alpha = NOTICE_FADE_START;
    w.delay = NOTICE_DELAY;
    w.x = data::native_i32_to_f32(NOTICE_X);
    w.y = data::native_i32_to_f32(NOTICE_Y);
    desktop::set_message_lines(w, lines, names);
}

}  // namespace

// Bytes 0..14 and 255 pass. The first test relies on InBattle being the highest of the consecutive
// values, so a kind added after it must take its place here.
std::optional<NoticeKind> notice_kind(std::uint8_t byte) {
    if (byte <= static_cast<std::uint8_t>(NoticeKind::InBattle) || byte == static_cast<std::uint8_t>(NoticeKind::None)) {
        return static_cast<NoticeKind>(byte);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> message_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string escape_outside_text(std::string_view text) {
    std::string out;
    // The reserve covers text without '#'; each doubled one adds a byte, so "A#B" grows from three
    // bytes to four.
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '#') out += '#';
    }
    return out;
}

// A missing text reads as an empty string, so the wording never fails on an incomplete notice.
// Which text holds the player's name depends on the kind: `first` for MemberReceived, `second` for
// MemberInventoryFull.
std::pair<std::string, std::string> notice_lines(const FieldNotice& n) {
    const std::string t1 = text_of(n.first);
    const std::string t2 = text_of(n.second);
    switch (n.kind) {
        case NoticeKind::ItemObtained: return {"You now have #G" + t1 + "#W!", ""};
        case NoticeKind::MemberReceived: return {escape_outside_text(t1) + " received", "#G" + t2 + "#W."};
        case NoticeKind::LootRuleChanged:
            return {"Loot rules has been changed to " + std::string(loot_rule(n.rule)) + ".", ""};
        case NoticeKind::PartyLootRule: return {"Party loot rules: " + std::string(loot_rule(n.rule)) + ".", ""};
        case NoticeKind::InventoryFull: return {"Inventory is full. (40/40)", ""};
        case NoticeKind::CarryLimit: return {"You can not carry", "more than 99 of " + t1 + "."};
        case NoticeKind::MemberInventoryFull:
            // The presence of `first` picks the wording: with an item name the member can't hold
            // more of that item, without one the whole inventory is full.
            if (n.first) return {escape_outside_text(t2) + " can't hold", "any more of " + t1 + "."};
            return {escape_outside_text(t2) + "'s inventory is full.", ""};
        case NoticeKind::GatherAtChest: return {"Gather your party around the chest.", ""};
        case NoticeKind::TradeUnavailable: return {"Trade unavailable.", ""};
        case NoticeKind::MemberAddressAdded: return {"You now have ", "#Y" + escape_outside_text(t1) + "'s member address!"};
        case NoticeKind::AddressAlreadyAccepted: return {"Member Address already accepted.", ""};
        case NoticeKind::AlreadyInParty: return {"Player is already in a party.", ""};
        case NoticeKind::NotAtDeparture: return {"Not all party members are at the departure point.", ""};
        case NoticeKind::LeaderOnlyGate: return {"Only the party leader can use the Rift Gate at this time.", ""};
        case NoticeKind::InBattle: return {"Cannot use during battle.", ""};
        case NoticeKind::None: break;
    }
    return {"", ""};
}

bool show_next_notice(FieldUi& ui) {
    desktop::MessageWindow& window = ui.windows.menu_message;
    const bool at_rest = menu_message_at_rest(window);
    // With the menu open and the window at rest this gives false, and the queue is left as it was.
    if (ui.menu_mode != 0 || !at_rest) return !at_rest;
    std::deque<FieldNotice>& queue = ui.field_notices.queue;
    if (queue.empty()) return false;
    const FieldNotice notice = std::move(queue.front());
    queue.pop_front();
    // A None notice uses up this call: any notice behind it waits for the next one.
    if (notice.kind == NoticeKind::None) return false;

    auto [first, second] = notice_lines(notice);
    // Named at debug, so that a run that draws it can be read for what it said.
    static const platform::Logger logger("ostwend_fieldui::notices");
    logger.debug("field notice: {}{}{}", first, second.empty() ? "" : " / ", second);
    desktop::MessageLines lines;
    lines[0] = message_bytes(first);
    if (!second.empty()) lines[1] = message_bytes(second);
    open_notice_window(window, lines, speaker(ui));
    ui.field_notices.showing = true;
    return true;
}

}  // namespace ostwend::fieldui

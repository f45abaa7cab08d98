/*
 * Routes typed text, erasing and confirming to whichever edit field is active, testing the chat
 * line first, then the shortcut message, then the Card description. Chat text has two
 * destinations: while tell_query is set, bytes go into the recipient name, otherwise into the
 * line, where a space runs the command test. Confirming runs the same test before it builds a
 * request. Command and recipient refusals are left in pending_notice, which confirming posts when
 * it handles a command or a name.
 */
#include "fieldui/chat/text_entry.hpp"

#include "data/core/invariant.hpp"
#include "fieldui/chat/chat_channels.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/core/ui_requests.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/social/card_view.hpp"
#include "fieldui/state/field_ui.hpp"

#include <algorithm>
#include <array>

namespace ostwend::fieldui {

namespace {

constexpr std::string_view TELL_NEEDS_DIRECT_INPUT = "Tell requires Direct Input in Chat options.";

// Every byte of a non-ASCII UTF-8 character is 0x80 or above and fails here whether char is signed
// or not, so such a character adds nothing at all.
bool entry_printable(char c) { return c >= 32 && c <= 126; }

bool entry_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view entry_trim_end(std::string_view text) {
    while (!text.empty() && entry_space(text.back())) text.remove_suffix(1);
    return text;
}

bool entry_blank(std::string_view text) { return std::ranges::all_of(text, entry_space); }

void entry_pop_back(std::string& text) {
    if (!text.empty()) text.pop_back();
}

// Appends the printable bytes up to the limit; the first byte that finds the text full ends the event.
void entry_append_limited(std::string& text, std::string_view typed, std::size_t limit, std::int32_t* caret) {
    for (const char c : typed) {
        if (!entry_printable(c)) continue;
        if (text.size() >= limit) return;
        text.push_back(c);
        if (caret) *caret = 60;
    }
}

void entry_post_pending(ChatLog& log) {
    if (!log.pending_notice) return;
    const std::string_view notice = *log.pending_notice;
    log.pending_notice.reset();
    post_system_message(log, std::string(notice));
}

// The entry rules keep the line to 40 printable bytes; anything else reaching the request is our own fault.
protocol::ChatText entry_chat_text(std::string_view text) {
    std::array<std::uint8_t, protocol::CHAT_TEXT_BYTES> wire{};
    if (text.size() > wire.size()) data::invariant_failure("chat line within 40 printable bytes");
    std::ranges::copy(text, wire.begin());
    const auto chat = protocol::chat_text_from_wire(wire);
    if (!chat) data::invariant_failure("chat line within 40 printable bytes");
    return *chat;
}

// Needs an open line. A refusal returns true and leaves the line open with its text for
// correction; only a line that passes every test is moved out and closed.
bool submit_chat_line(FieldUi& ui) {
    ChatLog& log = ui.chat_log;
    std::string& line = *ui.chat.line;
    const bool direct = chat_direct_input(log.layout);
    // The short circuit matters: a confirmed /t in direct input has just opened an empty recipient
    // entry, which resolve_tell_recipient would at once answer with a notice.
    if (parse_chat_command(log, line, direct) || resolve_tell_recipient(log, ui.member_addresses)) {
        entry_post_pending(log);
        return true;
    }
    if (line.size() >= 2 && line.starts_with("/s")) {
        post_system_message(log, "Area chat uses /a. Other commands: /p, /t, /w.");
        return true;
    }
    if (line.starts_with('/')) {
        post_system_message(log, "Unknown chat command. Use /a, /p, /t or /w.");
        return true;
    }
    // An abandoned recipient entry leaves tell_pending set with no query, so plain text typed
    // after it is held back here.
    if (direct && log.tell_pending) {
        post_system_message(log, "Finish /t or switch with /a, /p or /w.");
        return true;
    }
    if (!direct && (log.tell_pending || log.channel.channel == ChatChannel::Tell)) {
        post_system_message(log, std::string(TELL_NEEDS_DIRECT_INPUT));
        return true;
    }
    // The reference points into ui.chat.line, so the text is moved out before the reset and line
    // must not be used after it.
    std::string text = std::move(line);
    ui.chat.line.reset();
    log.channel_menu_open = false;
    ui.chat.cancelled_line = text;
    if (entry_blank(text)) return true;
    log.last_sent = log.channel;
    UiRequest request;
    request.kind = 9;
    request.chat = entry_chat_text(text);
    request.chat_target = {.channel = static_cast<std::uint8_t>(log.channel.channel), .tell = log.channel.player_id};
    if (set_ui_request(ui, UiRequestSetter::ChatLine, request)) log.send_pending = true;
    return true;
}

}  // namespace

bool chat_direct_input(const ChatLogLayout& layout) { return layout.direct_input || layout.experimental_window; }

bool shortcut_message_active(const FieldUi& ui) {
    return ui.shortcut_editor && ui.shortcut_editor->step == SHORTCUT_STEP_MESSAGE;
}

bool card_description_editing(const FieldUi& ui) {
    return ui.card_editing || ui.windows.social_list.kind == SocialListKind::EditCard;
}

bool text_entry_active(const FieldUi& ui) {
    return ui.chat.line || shortcut_message_active(ui) || card_description_editing(ui);
}

void insert_text_input(FieldUi& ui, std::string_view text) {
    if (ui.chat.line) {
        type_chat_input(ui.chat_log, *ui.chat.line, text, chat_direct_input(ui.chat_log.layout), ui.member_addresses);
        ui.chat.caret_blink = 60;
    } else if (shortcut_message_active(ui)) {
        entry_append_limited(ui.shortcut_editor->text, text, SHORTCUT_MESSAGE_LIMIT, nullptr);
    } else if (card_description_editing(ui)) {
        entry_append_limited(ui.card_edit, text, CARD_DESCRIPTION_LIMIT, &ui.chat.caret_blink);
    }
}

void erase_text_input(FieldUi& ui) {
    if (ui.chat.line) {
        erase_chat_input(ui.chat_log, *ui.chat.line);
        ui.chat.caret_blink = 60;
    } else if (shortcut_message_active(ui)) {
        entry_pop_back(ui.shortcut_editor->text);
    } else if (card_description_editing(ui)) {
        entry_pop_back(ui.card_edit);
        ui.chat.caret_blink = 60;
    }
}

bool submit_text_input(FieldUi& ui) {
    if (ui.chat.line) return submit_chat_line(ui);
    if (shortcut_message_active(ui)) {
        ShortcutEntry entry{.type = 1, .text = shortcut_text_from(ui.shortcut_editor->text)};
        request_shortcut_change(ui, entry);
        return true;
    }
    if (card_description_editing(ui)) {
        submit_card_edit(ui);
        ui.card_editing = false;
        return true;
    }
    return false;
}

bool cancel_chat_entry(FieldUi& ui) {
    ui.chat_log.tell_query.reset();
    if (!ui.chat.line) return false;
    ui.chat.cancelled_line = std::move(ui.chat.line);
    // Moving from an optional leaves it engaged, so without this reset the line would still count
    // as open.
    ui.chat.line.reset();
    return true;
}

bool next_tell_candidate(FieldUi& ui) {
    ChatLog& log = ui.chat_log;
    if (!ui.chat.line || !chat_direct_input(log.layout) || !log.tell_query) return false;
    const std::size_t count = find_tell_candidates(log, ui.member_addresses).size();
    // Guards the modulo against zero; with 3 candidates the index runs 0, 1, 2, 0.
    if (count != 0) log.candidate_index = (log.candidate_index + 1) % count;
    return true;
}

// Works byte by byte because a command can change the destination halfway through an event: with
// direct input, "/t Bob" runs /t at the space and sends Bob into the recipient name, while "/p hi"
// switches channel and leaves hi in the line.
void type_chat_input(ChatLog& log, std::string& line, std::string_view text, bool direct_input,
                     std::span<const MemberAddress> addresses) {
    for (const char c : text) {
        if (!entry_printable(c)) continue;
        if (log.tell_query) {
            if (c == '/') {
                log.tell_query.reset();
                log.tell_pending = true;
                log.pending_notice.reset();
                line.assign(1, '/');
            } else if (c == ' ') {
                if (!log.tell_query->empty()) resolve_tell_recipient(log, addresses);
            } else if (log.tell_query->size() < TELL_NAME_LIMIT) {
                log.tell_query->push_back(c);
                // A changed name can give a different candidate list, so the old index could point
                // at an unrelated entry.
                log.candidate_index = 0;
                log.pending_notice.reset();
            }
            continue;
        }
        if (line.size() < CHAT_LINE_LIMIT) line.push_back(c);
        if (c != ' ') continue;
        // A space runs the command test even when the line had no room for it.
        if (parse_chat_command(log, line, direct_input) && !direct_input && log.tell_pending) return;
    }
}

void erase_chat_input(ChatLog& log, std::string& line) {
    log.pending_notice.reset();
    if (!log.tell_query) {
        entry_pop_back(line);
    } else if (!log.tell_query->empty()) {
        log.tell_query->pop_back();
        log.candidate_index = 0;
    } else {
        // Erasing past an empty name steps back to the command as typed, without its space; a
        // space or confirming starts the entry again.
        log.tell_query.reset();
        log.tell_pending = true;
        line = "/t";
        log.candidate_index = 0;
    }
}

bool parse_chat_command(ChatLog& log, std::string& line, bool direct_input) {
    const std::string_view command = entry_trim_end(line);
    if (command.size() != 2) return false;
    // The position found becomes the ChatChannel value: /a 0, /p 1, /w 2. The order here must
    // follow that enum.
    constexpr std::array<std::string_view, 3> channels{"/a", "/p", "/w"};
    const auto channel = std::ranges::find(channels, command);
    if (channel != channels.end()) {
        log.channel.channel = static_cast<ChatChannel>(channel - channels.begin());
        log.tell_query.reset();
        log.channel_menu_open = false;
        log.tell_pending = false;
        log.candidate_index = 0;
        log.pending_notice.reset();
        line.clear();
        return true;
    }
    if (command != "/t") return false;
    log.candidate_index = 0;
    log.pending_notice.reset();
    log.channel_menu_open = false;
    log.tell_pending = true;
    // An engaged but empty query means that a name is being entered; a reset one means that typing
    // goes to the line.
    if (direct_input) log.tell_query = std::string();
    else log.pending_notice = TELL_NEEDS_DIRECT_INPUT;
    line.clear();
    return true;
}

bool resolve_tell_recipient(ChatLog& log, std::span<const MemberAddress> addresses) {
    if (!log.tell_query) return false;
    if (log.tell_query->empty()) {
        log.pending_notice = "Type a Tell recipient's name first.";
        return true;
    }
    const std::vector<const MemberAddress*> candidates = find_tell_candidates(log, addresses);
    // The list is rebuilt from the current addresses, so the stored index may be past its end; the
    // test also covers an empty list. A failed match keeps the query, and the name can still be
    // edited.
    if (log.candidate_index < candidates.size()) {
        select_tell_recipient(log, candidates[log.candidate_index]->player_id, addresses);
    } else {
        log.pending_notice = "No matching member address.";
    }
    return true;
}

}  // namespace ostwend::fieldui

/*
 * Finds the member addresses a typed Tell name can mean, and switches the chat input between
 * destinations. find_tell_candidates ranks the matches, select_tell_recipient commits one by id,
 * and set_chat_channel handles the other destinations. Both setters clear the half-typed query and
 * its menu state in the ChatLog, from which chat_input_prefix derives the text before the input.
 */
#include "fieldui/chat/chat_channels.hpp"

#include "fieldui/chat/chat_layout.hpp"
#include "fieldui/lists/menu_entries.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace ostwend::fieldui {

namespace {

// Splits on spaces and the control characters from tab to carriage return. The words are views, so
// the text passed in must outlive them.
std::vector<std::string_view> tell_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
        std::size_t end = at;
        while (end < text.size() && !(text[end] == ' ' || (text[end] >= '\t' && text[end] <= '\r'))) ++end;
        // Trailing blanks leave end equal to at, and no empty word is added.
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// "jo sm" matches "john smith", in either word order. An empty query matches every name, as all_of
// holds for an empty range.
bool tell_name_matches(std::span<const std::string_view> query, std::string_view lowered_name) {
    const auto name_words = tell_words(lowered_name);
    return std::ranges::all_of(query, [&](std::string_view q) {
        return std::ranges::any_of(name_words, [&](std::string_view w) { return w.starts_with(q); });
    });
}

}  // namespace

std::vector<const MemberAddress*> find_tell_candidates(const ChatLog& log, std::span<const MemberAddress> addresses) {
    const std::string typed = log.tell_query.value_or(std::string());
    // Needs a name of its own, because the query words are views into it.
    const std::string lowered_query = lower_ascii(typed);
    const auto query = tell_words(lowered_query);
    struct Keyed {
        int exact;
        std::string name;
        std::string code;
        const MemberAddress* address;
    };
    std::vector<Keyed> kept;
    for (const MemberAddress& a : addresses) {
        std::string lowered = lower_ascii(a.name);
        if (!tell_name_matches(query, lowered)) continue;
        // Compares the whole text, so "ann" ranks "Ann" before "Ann Lee"; it must precede the move
        // of lowered below.
        const int exact = lowered == lowered_query ? 0 : 1;
        kept.push_back({exact, std::move(lowered), protocol::format_member_code(a.member_code), &a});
    }
    std::ranges::stable_sort(kept, [](const Keyed& x, const Keyed& y) {
        return std::tie(x.exact, x.name, x.code) < std::tie(y.exact, y.name, y.code);
    });
    std::vector<const MemberAddress*> out;
    out.reserve(kept.size());
    // The results point into the caller's address list and are valid only as long as it is.
    for (const Keyed& k : kept) out.push_back(k.address);
    return out;
}

void select_tell_recipient(ChatLog& log, const std::array<std::uint8_t, 16>& player_id,
                           std::span<const MemberAddress> addresses) {
    const auto found = std::ranges::find(addresses, player_id, &MemberAddress::player_id);
    if (found == addresses.end()) return;
    log.channel = ChatTarget{.channel = ChatChannel::Tell, .player_id = player_id};
    log.tell_query.reset();
    log.channel_menu_open = false;
    log.tell_pending = false;
    log.candidate_index = 0;
    log.pending_notice.reset();
    log.tell_recipient_name = found->name;
}

void set_chat_channel(ChatLog& log, const ChatTarget& target) {
    // Leaves tell_recipient_name alone, so the name shown for a Tell target is the one
    // select_tell_recipient last stored.
    log.channel = target;
    log.tell_query.reset();
    log.channel_menu_open = false;
    log.tell_pending = false;
    log.candidate_index = 0;
    log.pending_notice.reset();
}

std::string chat_input_prefix(const ChatLog& log, bool condense_names) {
    // A query being typed takes precedence over the current channel, even if that is already Tell.
    if (log.tell_query) return "To: " + *log.tell_query;
    if (log.channel.channel != ChatChannel::Tell) return {};
    ChatLine named;
    named.sender = log.tell_recipient_name;
    return std::string(chat_display_name(named, condense_names)) + ": ";
}

}  // namespace ostwend::fieldui

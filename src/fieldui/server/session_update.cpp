/*
 * Brings the field UI into line with a session snapshot from the server. The full path first
 * compares the party and address lists with the stored snapshot to rebuild portraits and raise
 * notices, then hands over to the update, which works through its steps in a fixed order. The
 * early steps read the new values through a set of fields that points into the incoming snapshot,
 * while the UI still holds the previous session and player identity for comparison. One step then
 * stores the snapshot in the UI, and the steps after it read the stored copy to correct open
 * pages, lists, questions and cursors that no longer match.
 */
#include "fieldui/server/session_update.hpp"

#include "data/archive/archive.hpp"
#include "data/scene/texture.hpp"
#include "fieldui/cells/text_canvas.hpp"
#include "fieldui/chat/chat_bubbles.hpp"
#include "fieldui/chat/chat_log.hpp"
#include "fieldui/chat/chat_pointer.hpp"
#include "fieldui/core/input_driver.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/items/inventory_rows.hpp"
#include "fieldui/items/stock_rows.hpp"
#include "fieldui/menu/list_pickers.hpp"
#include "fieldui/menu/menu_common.hpp"
#include "fieldui/menu/menu_labels.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/notices/item_receipts.hpp"
#include "fieldui/server/server_outcomes.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/field_ui.hpp"
#include "fieldui/trade/trade_window.hpp"
#include "platform/logging.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <span>

namespace ostwend::fieldui {

namespace {

// Stands in for an outcome without a code, so the steps can compare plain numbers; range tests on
// the code have to stop at 254.
constexpr std::uint8_t RESULT_NONE = 255;
constexpr std::uint8_t RESULT_WORD_LIST_SAVED = 2;
constexpr std::uint8_t RESULT_WORDS_CHECKED = 4;
constexpr std::uint8_t RESULT_SHORTCUT_SAVED = 5;
constexpr std::uint8_t RESULT_ADDRESS_ACCEPTED = 10;
constexpr std::uint8_t RESULT_PARTY_CHANGED = 13;
constexpr std::uint8_t RESULT_REFUSED = 24;
constexpr std::uint16_t NOTICE_LINE_FRAMES = 180;
constexpr std::uint32_t SOUND_CHAT_LINE = 17;
constexpr std::uint32_t SOUND_WORD_LIST_REFUSED = 19;
// The HUD shows portraits for at most this many members; the party list itself may be longer, so
// loops over both take the smaller size.
constexpr std::size_t PARTY_PORTRAIT_LIMIT = 3;
constexpr std::size_t PERSISTENT_PORTRAITS = 2;  // the player's own portrait and Card portrait

// There is a single notice line, so a later call in the same update replaces the text of an
// earlier one and restarts its frame count.
void session_notice_line(FieldUi& ui, std::string text) {
    ui.notice_line = TimedNotice{.text = std::move(text), .frames = NOTICE_LINE_FRAMES};
}

// What the snapshot leaves out (a portrait, a member's lists that cannot be built) is logged once a run.
void session_left_out(const std::string& text) {
    // The mutex guards the set because both are shared by all callers in the process. The whole
    // text is the key, so two different missing textures are logged separately, while a fixed text
    // appears once however many members cause it.
    static std::mutex guard;
    static std::set<std::string> noted;
    const std::lock_guard lock(guard);
    if (noted.insert(text).second) platform::Logger("ostwend_fieldui::session").warn("{}", text);
}

// Turns an appearance into a texture name pair and loads it from the archive. Failure is an empty
// result, not an error, so callers carry on without the portrait. missing_text is a runtime format
// string that receives the two names; asking for more than two arguments would make fmt throw.
std::optional<SkinRecord> session_portrait(const data::Archive* resources, const protocol::Appearance& appearance,
                                         char kind, std::string_view invalid_text, std::string_view missing_text) {
    const auto names = protocol::appearance_texture_name(appearance, kind);
    if (!names) {
        session_left_out(std::string(invalid_text));
        return std::nullopt;
    }
    // Without an archive there is nothing to look up, so this case returns quietly instead of
    // reporting each portrait as missing.
    if (resources == nullptr) return std::nullopt;
    auto texture =
        data::load_named_texture(*resources, text_bytes(names->first), text_bytes(names->second), std::nullopt);
    if (!texture) {
        session_left_out(fmt::format(fmt::runtime(missing_text), names->first, names->second));
        return std::nullopt;
    }
    return skin_from_named_texture(*texture);
}

// Writes four 16-bit values, low byte first, into bytes 0 to 7 and leaves bytes 8 to 15 as they
// were. A value of 300 (0x012C) in the first pair becomes 0x2C, 0x01. The casts keep the bit
// pattern of the second pair, so -1 is stored as 0xFF, 0xFF.
void session_gauges(std::array<std::uint8_t, 16>& status, const protocol::MemberCard& card) {
    const std::array<std::uint16_t, 4> values{card.pair_a_current, card.pair_a_max,
                                              static_cast<std::uint16_t>(card.pair_b_current),
                                              static_cast<std::uint16_t>(card.pair_b_max)};
    for (std::size_t i = 0; i < values.size(); ++i) {
        status[2 * i] = static_cast<std::uint8_t>(values[i]);
        status[2 * i + 1] = static_cast<std::uint8_t>(values[i] >> 8);
    }
}

// The pointer leads into the UI's stored session, so before keep_session_snapshot runs it gives
// the previous snapshot and afterwards the new one.
const protocol::SessionSnapshot* session_stored(const FieldUi& ui) { return ui.session ? &*ui.session : nullptr; }

// Also false when no identity has been stored yet, so a first snapshot counts as a change of
// player.
bool session_identity_kept(const FieldUi& ui, const SessionPlayerId& player_id) {
    return ui.session_identity && *ui.session_identity == player_id;
}

// Being a set, the result drops duplicate identities and forgets the list order.
template <class Cards>
std::set<PlayerId> session_ids_of(const Cards& cards) {
    std::set<PlayerId> ids;
    for (const auto& c : cards) ids.insert(c.identity);
    return ids;
}

}  // namespace

// Gathers the values the update steps read under one set of names. The party pointer leads into
// the given snapshot, so the snapshot must stay alive and unmoved while the result is in use; it
// is null when there is no party, which differs from an empty member list.
SessionFields session_fields(const protocol::SessionSnapshot& s) {
    const std::uint8_t code = s.outcome.outcome.value_or(RESULT_NONE);
    std::uint8_t detail = s.outcome.sub_code;
    // For a word check the answer sits in the payload's flag rather than the sub code, so it is
    // turned into 1 or 0 here; a missing payload counts as 0.
    if (code == RESULT_WORDS_CHECKED) detail = s.outcome.payload && s.outcome.payload->flag ? 1 : 0;
    return SessionFields{
        .new_keywords = s.known_words,
        .chat_lines = s.chat,
        .players = s.cards_a,
        .reachable_ids = s.identities,
        .addresses = s.addresses,
        .card_requests = s.cards_b,
        .party_requests = s.cards_c,
        .sent_card_ids = s.lists_d[0],
        .invited_ids = s.lists_d[1],
        .party_events = s.notices,
        .character = s.status,
        .storage = s.storage,
        .word_list = s.area_words,
        .party = s.party ? &s.party->members : nullptr,
        .party_loot_rule = s.party ? s.party->mode : std::uint8_t{0},
        .trade = s.trade,
        .result_code = code,
        .result_detail = detail,
        .checked_words = s.outcome.payload,
        .generation = s.area_value,
        .known_keywords = s.raw_block,
    };
}

// Takes the card's flag as the online state. That reading suits party members and player lists,
// but not address entries, which use the same flag differently.
PlayerCard player_card_of(const protocol::MemberCard& c) {
    PlayerCard card{.name = c.name,
                    .player_id = c.identity,
                    .online = c.flag ? std::uint8_t{1} : std::uint8_t{0},
                    .class_index = c.appearance.character_class,
                    .member_code = c.code};
    card.card.status = {static_cast<std::int16_t>(c.pair_a_current), static_cast<std::int16_t>(c.pair_a_max),
                        c.pair_b_current, c.pair_b_max};
    card.card.value = c.value64;
    card.card.appearance = protocol::appearance_wire_bytes(c.appearance);
    card.card.treasures = c.treasures;
    card.card.level = c.value16;
    card.card.description = c.description;
    return card;
}

// In an address entry the card's flag marks a favourite and the entry has its own online field.
// The online value that player_card_of derived from the flag is therefore ignored; copying it
// would show favourites as online.
MemberAddress member_address_of(const protocol::AddressEntry& e) {
    const PlayerCard card = player_card_of(e.card);
    return MemberAddress{.name = card.name,
                         .player_id = card.player_id,
                         .member_code = card.member_code,
                         .online = e.online ? std::uint8_t{1} : std::uint8_t{0},
                         .favourite = e.card.flag ? std::uint8_t{1} : std::uint8_t{0},
                         .group = e.group,
                         .card = card.card};
}

// The four-iterator form handles lists of different length without reading past the shorter one.
// Order counts, so a reordered list is reported as different.
bool same_member_addresses(std::span<const protocol::AddressEntry> a, std::span<const protocol::AddressEntry> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Snapshot steps 1 and 2. Only the first three members get a portrait slot.
void refresh_party_portraits(FieldUi& ui, const data::Archive* resources, const SessionFields& next) {
    // Must still be the previous snapshot, or the comparison below would find no change; this is
    // why the refresh runs before the update stores the new one.
    const protocol::SessionSnapshot* previous = session_stored(ui);
    const std::vector<protocol::MemberCard>* before = previous && previous->party ? &previous->party->members : nullptr;
    if (!before && !next.party) return;
    if (!next.party) {
        // The party has ended: the HUD slots go and the portrait list is cut back to its first two
        // entries, which do not belong to party members.
        ui.hud_members.clear();
        if (ui.window_skins && ui.window_skins->portraits.size() > PERSISTENT_PORTRAITS)
            ui.window_skins->portraits.resize(PERSISTENT_PORTRAITS);
        return;
    }
    const auto& members = *next.party;
    // Textures are loaded again when the member count changes or when a position holds another
    // identity or appearance. Two members swapping places also counts, because slots follow the
    // party order.
    bool rebuild = !before || before->size() != members.size();
    for (std::size_t i = 0; !rebuild && i < members.size(); ++i)
        rebuild = (*before)[i].identity != members[i].identity || (*before)[i].appearance != members[i].appearance;
    // With the same members in the same places, names and gauges are refreshed in place and the
    // loaded portraits stay. The smaller size is used because the HUD may hold fewer slots than
    // the party has members.
    if (!rebuild) {
        for (std::size_t i = 0; i < std::min(members.size(), ui.hud_members.size()); ++i) {
            ui.hud_members[i].name = members[i].name;
            session_gauges(ui.hud_members[i].status, members[i]);
        }
        return;
    }
    // Every portrait is built before any is installed.
    std::vector<HudMember> slots;
    std::vector<SkinRecord> textures;
    for (std::size_t i = 0; i < std::min(members.size(), PARTY_PORTRAIT_LIMIT); ++i) {
        HudMember slot{.name = members[i].name};
        session_gauges(slot.status, members[i]);
        auto texture = session_portrait(resources, members[i].appearance, 'f', "invalid party portrait",
                                      "missing Lathrim portrait {}::{}");
        if (texture) {
            // The index counts loaded textures, not members, and starts after the two persistent
            // portraits. If the first and third members load and the second does not, the slots
            // get 2, 255 and 3, matching the order in which the textures are appended below.
            slot.portrait = static_cast<std::uint8_t>(PERSISTENT_PORTRAITS + textures.size());
            textures.push_back(std::move(*texture));
        } else {
            slot.portrait = 255;  // no portrait
        }
        slots.push_back(std::move(slot));
    }
    // Without the player UI's textures the portraits are dropped, the slots kept.
    if (ui.window_skins) {
        auto& list = ui.window_skins->portraits;
        // Portraits of the former party are cut off first, so that the appended ones land at the
        // indices already written into the slots.
        if (list.size() > PERSISTENT_PORTRAITS) list.resize(PERSISTENT_PORTRAITS);
        // With fewer than two persistent entries the appended textures would sit at lower
        // positions than the slots expect, so the slots are marked as having no portrait instead.
        if (list.size() < PERSISTENT_PORTRAITS) {
            for (HudMember& s : slots) s.portrait = 255;
        } else {
            for (SkinRecord& t : textures) list.push_back(std::move(t));
        }
    } else {
        for (HudMember& s : slots) s.portrait = 255;
    }
    ui.hud_members = std::move(slots);
}

// Copies the whole party, not just the members with HUD slots. Without a party the roster is reset
// to empty rather than to a list of no members, so the two states stay distinct.
void install_party_roster(FieldUi& ui, const SessionFields& next) {
    if (!next.party) {
        ui.party_roster.reset();
        return;
    }
    std::vector<RosterMember> roster;
    roster.reserve(next.party->size());
    for (const protocol::MemberCard& c : *next.party)
        roster.push_back(RosterMember{
            .name = c.name, .player_id = c.identity, .online = c.flag ? std::uint8_t{1} : std::uint8_t{0}});
    ui.party_roster = std::move(roster);
}

// Snapshot steps 3 and 4.
void refresh_member_portraits(FieldUi& ui, const data::Archive* resources, const SessionFields& next) {
    const protocol::SessionSnapshot* previous = session_stored(ui);
    static const std::vector<protocol::AddressEntry> none;
    const auto& before = previous ? previous->addresses : none;
    // An unchanged address list skips the texture loading and the notices. The first snapshot has
    // nothing to compare with and goes on even when its list is empty.
    if (previous && same_member_addresses(before, next.addresses)) return;
    // Identities from the previous list, used to tell newly added addresses from those that merely
    // changed, for example in group or online state.
    std::set<PlayerId> known;
    for (const auto& e : before) known.insert(e.card.identity);
    std::map<PlayerId, SkinRecord> portraits;
    std::map<PlayerId, SkinRecord> cards;
    for (const auto& e : next.addresses) {
        auto portrait = session_portrait(resources, e.card.appearance, 'f', "invalid member portrait",
                                       "missing member portrait {}::{}");
        auto card = session_portrait(resources, e.card.appearance, 'p', "invalid member Card portrait",
                                   "missing member Card portrait {}::{}");
        // emplace keeps the first portrait when an identity occurs twice in the list.
        if (portrait) portraits.emplace(e.card.identity, std::move(*portrait));
        if (card) cards.emplace(e.card.identity, std::move(*card));
        // The stored identity is set later in the update, so on a first snapshot it is still empty
        // and the existing address book is not announced entry by entry.
        if (ui.session_identity && !known.contains(e.card.identity)) {
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::MemberAddressAdded,
                                              .first = escape_outside_text(e.card.name)});
        }
    }
    // The notices above are queued even without window skins; just the portraits are dropped. With
    // skins, both maps are replaced whole, which also removes the portraits of deleted addresses.
    if (!ui.window_skins) return;
    ui.window_skins->member_portraits = std::move(portraits);
    ui.window_skins->card_portraits = std::move(cards);
}

// Resets the gate's window state, word state and cursor trail together, so none of them outlives
// the window, and sets the HUD's fade values.
void close_gate_window(FieldUi& ui) {
    ui.windows.gate.window_state = 0;
    ui.gate_word_state = 0;
    ui.rift_gate.trail = CursorTrail{};
    ui.hud_fade = 1;
    ui.hud_alpha = -24;
}

// Acts just when the party page itself is in front: another page, another menu mode or an open
// social list on top leaves everything as it is. Callers can therefore use it for a refusal
// without checking what is open.
void close_party_page(FieldUi& ui) {
    if (ui.menu_mode != 2 || ui.windows.menu_page != MENU_PARTY || ui.windows.social_list.is_open()) return;
    hide_message_at_once(ui.list_message);
    clear_list_picker(ui);
    hide_menu_and_hud(ui);
}

// Snapshot step 5.
void apply_request_result(FieldUi& ui, const SessionFields& next) {
    if (next.result_code == RESULT_ADDRESS_ACCEPTED) {
        push_field_notice(ui, FieldNotice{.kind = NoticeKind::AddressAlreadyAccepted});
        return;
    }
    if (next.result_code != RESULT_REFUSED) return;
    // Details 0, 1, 2, 18 and 19 concern the gate and close its window; 5, 6 and 13 concern the
    // party and close the party page; 3 and 4 just show a line. Details not listed fall through
    // quietly, among them 7, 8 and 15, which update_chat_result answers in the chat log.
    switch (next.result_detail) {
        case 0:
            close_gate_window(ui);
            session_notice_line(ui, "Doze Rivero is awaiting its special map route.");
            break;
        case 1:
            close_gate_window(ui);
            session_notice_line(ui, "A party member is below this server's entry level.");
            break;
        case 2:
            close_gate_window(ui);
            session_notice_line(ui, "The leader has not learned these server keywords.");
            break;
        case 3: session_notice_line(ui, "The party cannot be changed during battle."); break;
        case 4: session_notice_line(ui, "Claim the Hald Statue treasure before disbanding."); break;
        case 5:
            session_notice_line(ui, "You cannot form or join a party in a Hald Statue room.");
            close_party_page(ui);
            break;
        case 6:
            session_notice_line(ui, "Wait for the party invitation to finish before removing this address.");
            close_party_page(ui);
            break;
        case 13:
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::AlreadyInParty});
            close_party_page(ui);
            break;
        case 18:
            close_gate_window(ui);
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::NotAtDeparture});
            break;
        case 19:
            close_gate_window(ui);
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::InBattle});
            break;
        default: break;
    }
}

// The four calls before apply_session_update need the previous session still in the UI. A portrait
// that cannot be built does not fail the snapshot: it is left out and the update goes on, so the
// result here is success.
std::expected<void, std::string> apply_session_snapshot(FieldUi& ui, const data::Archive* resources,
                                                        const SessionPlayerId& player_id,
                                                        protocol::SessionSnapshot snapshot) {
    const SessionFields next = session_fields(snapshot);
    refresh_party_portraits(ui, resources, next);
    install_party_roster(ui, next);
    refresh_member_portraits(ui, resources, next);
    apply_request_result(ui, next);
    // The snapshot is moved away here, and next points into it, so next must not be read after
    // this call.
    apply_session_update(ui, player_id, std::move(snapshot));
    return {};
}

// Update step 1.
void update_session_identity(FieldUi& ui, const SessionPlayerId& player_id) {
    if (session_identity_kept(ui, player_id)) return;
    ui.character_status.reset();
    ui.inspected_status.reset();
    ui.inspected_inventory.reset();
    ui.notices.timed_notices.clear();
    ui.known_keywords.reset();
    ui.windows.shortcut_change_waiting = false;
    ui.rift_gate.word_list_request_pending = 0;
    ui.rift_gate.saved_keywords.reset();
    ui.keyword_queue.clear();
    hide_message_at_once(ui.keyword_window);
    ui.keyword_countdown = 0;
    // On a first snapshot there was no other character, so an open shop stays open.
    if (!ui.session_identity || !ui.shop_window) return;
    // Another character's shop is closed, and its storage transfer forgotten.
    ui.shop_window.reset();
    ui.windows.shop = false;
    ui.shop_caption = 0;
    hide_message_at_once(ui.list_message);
    // A waiting request of kind 32 is dropped just for forms 2, 3, 5 and 6; other forms, and
    // requests of other kinds, stay in place.
    if (ui.request.kind == 32) {
        const std::uint8_t form = ui.request.action.form;
        if (form == 2 || form == 3 || form == 5 || form == 6) ui.request = UiRequest{};
    }
}

// Update step 2: a list that breaks a rule changes nothing.
void update_account_storage(FieldUi& ui, const SessionFields& next) {
    if (!next.storage || !ui.shop_window || ui.shop_window->kind != ShopKind::Storage) return;
    if (next.storage->entries.size() > protocol::STORAGE_ENTRY_LIMIT) return;
    if (!protocol::is_valid_storage(next.storage->entries)) return;
    if (ui.catalog == nullptr) return;
    // The rows are rebuilt just after a successful install, so a failed one leaves the displayed
    // rows unchanged. The inventory may be absent and is then passed as null.
    if (auto installed = install_account_storage(ui, *next.storage, *ui.catalog); installed) {
        rebuild_item_rows(*ui.shop_window, ui.inventory ? &*ui.inventory : nullptr, *ui.catalog);
    }
}

// Update step 3.
void update_word_list(FieldUi& ui, const SessionFields& next) {
    if (next.word_list && next.word_list->server == ui.area_server) {
        const auto widen = [](const std::vector<protocol::WordTriple>& list) {
            std::vector<KeywordTriple> out;
            out.reserve(list.size());
            for (const auto& t : list) out.push_back({t[0], t[1], t[2]});
            return out;
        };
        ui.rift_gate.saved_keywords =
            SavedKeywords{.word_list = widen(next.word_list->list_a), .warp_history = widen(next.word_list->list_b)};
    }
    // The flag is cleared before the code is examined, so one request leads to at most one refusal
    // sound and line.
    if (ui.rift_gate.word_list_request_pending == 0) return;
    ui.rift_gate.word_list_request_pending = 0;
    if (next.result_code == RESULT_WORD_LIST_SAVED) return;
    push_ui_event(ui, SOUND_WORD_LIST_REFUSED);
    // Code 24 with detail 2 means unlearned keywords; other unsuccessful codes get the general
    // text. This line replaces the one apply_request_result may have set for the same refusal.
    session_notice_line(ui, next.result_code == RESULT_REFUSED && next.result_detail == 2
                            ? "Learn these keywords before saving this area."
                            : "Word List could not be saved (maximum 64 areas).");
}

// Update step 4.
void update_known_keywords(FieldUi& ui, const SessionFields& next) {
    if (!next.known_keywords) return;
    KnownKeywords bits{};
    bits[0] = next.known_keywords->first;
    std::copy(next.known_keywords->bytes.begin(), next.known_keywords->bytes.end(), bits.begin() + 1);
    ui.known_keywords = bits;
}

// Update step 5.
void queue_new_keywords(FieldUi& ui, const SessionFields& next) {
    for (const protocol::KnownWord& w : next.new_keywords)
        ui.keyword_queue.push_back(KeywordEntry{.word = w.word, .server = w.category});
}

// Update step 6.
void update_word_check(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next) {
    const protocol::SessionSnapshot* previous = session_stored(ui);
    GateReports& gate = ui.windows.gate;
    // A different player, a first snapshot or a changed area value makes the earlier word check
    // meaningless. Forgetting the last reported selection as well means a late answer to it finds
    // nothing to match.
    if (!session_identity_kept(ui, player_id) || !previous || previous->area_value != next.generation) {
        ui.rift_gate.word_list_state = WordListState{};
        gate.last_reported.reset();
    }
    if (next.result_code == RESULT_WORDS_CHECKED && gate.last_reported && next.checked_words) {
        const AreaSelection answered{.area_server = next.checked_words->value, .words = next.checked_words->numbers};
        // The answer counts just when its server and words equal the selection last reported, so a
        // reply to words the player has since changed is ignored. The detail stored as state is 1
        // or 0, taken from the payload's flag by session_fields.
        if (answered == *gate.last_reported) {
            ui.rift_gate.word_list_state = WordListState{
                .words = answered.words, .server = answered.area_server, .state = next.result_detail};
            // Each reported selection takes one answer; a repeated reply is then ignored.
            gate.last_reported.reset();
        }
    }
    // The answer to a shortcut change lets the editor take input again.
    if (next.result_code >= RESULT_SHORTCUT_SAVED && next.result_code <= 254 && ui.windows.shortcut_change_waiting) {
        ui.windows.shortcut_change_waiting = false;
        // Code 5 releases the editor silently, 6 to 254 release it with this line. Codes below 5
        // and the missing code 255 do not reach this point and leave the editor waiting.
        if (next.result_code != RESULT_SHORTCUT_SAVED) session_notice_line(ui, "Shortcut could not be saved.");
    }
}

// Update step 7.
void update_chat_state(FieldUi& ui, const SessionPlayerId& player_id) {
    // Chat is reset just when a known identity gives way to another, so a first snapshot keeps the
    // log. It must run before append_chat_lines, or the new character's first lines would be
    // wiped.
    if (ui.session_identity && *ui.session_identity != player_id) restore_chat_state(ui, ChatSnapshot{});
}

// Update step 8. The chat-only refusals post their line even when the pending send was already cleared by an
// earlier answer.
void update_chat_result(FieldUi& ui, const SessionFields& next) {
    if (next.result_code == RESULT_NONE) return;
    // A code other than 255 ends the pending send, whether or not it is a refusal. The old value
    // is kept to decide on the general retry line below.
    const bool was_pending = std::exchange(ui.chat_log.send_pending, false);
    if (next.result_code != RESULT_REFUSED) return;
    switch (next.result_detail) {
        case 15: post_system_message(ui.chat_log, "You are not in a party."); return;
        case 8: post_system_message(ui.chat_log, "That member address is no longer available."); return;
        case 7: post_system_message(ui.chat_log, "That player is offline."); return;
        default:
            // Details without a chat text of their own may belong to other actions, so the retry
            // line appears just when a message was actually waiting.
            if (was_pending) post_system_message(ui.chat_log, "Chat not sent. Wait a moment and retry.");
            return;
    }
}

// Update step 9.
void append_chat_lines(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next) {
    for (const protocol::ChatEntry& line : next.chat_lines) {
        append_server_chat_line(ui.chat_log, line);
        // The line is in the log by now; a disabled chat layout suppresses just the sound and the
        // speech bubble.
        if (!ui.chat_log.layout.enabled) continue;
        const std::uint8_t channel = line.target.channel;
        const ChatTab tab = ui.chat_log.tab;
        // A tell counts as visible on each tab. Otherwise a channel belongs to the tab whose value
        // is one higher, so channel 2 is shown on tab value 3, on the All tab too, but not on
        // System.
        const bool shown = channel == protocol::CHAT_CHANNEL_TELL || tab == ChatTab::All ||
                           (tab != ChatTab::System && static_cast<std::uint8_t>(tab) == channel + 1);
        // The player's own lines make no sound, nor do lines hidden by the current tab.
        if (line.sender != player_id && ui.chat_log.layout.message_ping && shown) push_ui_event(ui, SOUND_CHAT_LINE);
        // Channel 0 lines get a bubble whichever tab is open, including those the player sent.
        if (channel == 0) add_speech_bubble(ui, line.sender, protocol::chat_text_as_str(line.text));
    }
}

// Update step 10.
void update_new_requests(FieldUi& ui, const SessionFields& next) {
    // Keeps unseen requests by comparing identity sets. With previous {A, B}, unseen {B} and a new
    // list {B, C}, the result is unseen {B, C} and previous {B, C}: A is dropped and C added. A
    // request that was withdrawn and later returns counts as unseen again.
    const auto refresh = [](const std::vector<protocol::MemberCard>& cards, std::set<PlayerId>& unseen,
                            std::set<PlayerId>& previous) {
        std::set<PlayerId> built = session_ids_of(cards);
        std::erase_if(unseen, [&](const PlayerId& id) { return !built.contains(id); });
        for (const PlayerId& id : built)
            if (!previous.contains(id)) unseen.insert(id);
        // Has to follow the loop, which still needs the old set to recognise new identities.
        previous = std::move(built);
    };
    refresh(next.card_requests, ui.social.unseen_card_requests, ui.social.previous_card_requests);
    refresh(next.party_requests, ui.social.unseen_party_requests, ui.social.previous_party_requests);
}

// Update step 11.
void update_party_role(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next) {
    // Starts from no role, so a player who is missing from the member list, or has no party, does
    // not keep an old one.
    ui.social.role = PARTY_ROLE_NONE;
    if (next.party) {
        for (std::size_t i = 0; i < next.party->size(); ++i) {
            if ((*next.party)[i].identity != player_id) continue;
            // The first member in the server's list is the leader, so the list order carries
            // meaning and must be preserved.
            ui.social.role = i == 0 ? PARTY_ROLE_LEADER : PARTY_ROLE_MEMBER;
            break;
        }
        if (next.result_code == RESULT_PARTY_CHANGED)
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::PartyLootRule, .rule = next.party_loot_rule});
    }
    // Stored this late because the steps before it compare the incoming player with the previous
    // one. From here on session_identity_kept would answer true for this player.
    ui.session_identity = player_id;
}

// Update step 12.
void route_party_events(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next) {
    for (const protocol::Notice& event : next.party_events) {
        if (const auto* rule = std::get_if<protocol::NoticeState>(&event)) {
            push_field_notice(ui, FieldNotice{.kind = NoticeKind::LootRuleChanged, .rule = rule->state});
            continue;
        }
        // std::get throws for another alternative, so a further kind of notice would need its own
        // branch above.
        const auto& item = std::get<protocol::NoticeItem>(event);
        // The player's own items are skipped, since this step announces what other members
        // received.
        if (item.identity == player_id || ui.catalog == nullptr) continue;
        std::optional<std::string> name = catalog_entry_name(*ui.catalog, item.item.entry, item.item.category);
        // The kind comes from the server as a raw number; it is compared with the last ReceiptKind
        // before being cast, so no value above the enumeration reaches the routing. An item
        // without a catalogue name is skipped as well.
        if (!name || item.kind > static_cast<std::uint8_t>(ReceiptKind::Other)) continue;
        route_item_receipt(ui,
                           FieldNotice{.kind = NoticeKind::MemberReceived,
                                       .first = escape_outside_text(item.name),
                                       .second = std::move(name)},
                           static_cast<ReceiptKind>(item.kind), item.item.category == 14);
    }
}

// Copies slots by position, so the palette must have at least as many entries as the snapshot has
// shortcuts.
void install_session_shortcuts(FieldUi& ui, const protocol::SessionSnapshot& snapshot) {
    for (std::size_t i = 0; i < snapshot.shortcuts.size(); ++i)
        ui.shortcut_palette.entries[i] = shortcut_entry_from_slot(snapshot.shortcuts[i]);
}

// Update step 13.
void keep_session_snapshot(FieldUi& ui, protocol::SessionSnapshot snapshot) {
    // The UI's own lists are all built from the snapshot before it is moved into the session at
    // the end; moving it earlier would leave these copies empty.
    SocialState& social = ui.social;
    const auto cards = [](const std::vector<protocol::MemberCard>& list) {
        std::vector<PlayerCard> out;
        out.reserve(list.size());
        for (const auto& c : list) out.push_back(player_card_of(c));
        return out;
    };
    social.players = cards(snapshot.cards_a);
    social.card_requests = cards(snapshot.cards_b);
    social.party_requests = cards(snapshot.cards_c);
    social.reachable_ids = snapshot.identities;
    social.sent_card_ids = snapshot.lists_d[0];
    social.invited_ids = snapshot.lists_d[1];
    if (snapshot.party) {
        social.party = cards(snapshot.party->members);
        social.loot_rule = snapshot.party->mode;
    } else {
        // Just the member list is reset; the loot rule keeps its last value, so it has meaning
        // just while a party is present.
        social.party.reset();
    }
    ui.member_addresses.clear();
    ui.member_addresses.reserve(snapshot.addresses.size());
    for (const auto& e : snapshot.addresses) ui.member_addresses.push_back(member_address_of(e));
    install_session_shortcuts(ui, snapshot);
    // Ends the life of the previous session. Fields taken from the incoming snapshot point into a
    // moved-from object after this, so later steps read ui.session instead.
    ui.session = std::move(snapshot);
}

// Update step 14: the selected party member's copies follow the party and the character record the server sent.
void update_selected_member(FieldUi& ui) {
    UiWindowStates& w = ui.windows;
    if (!w.viewed_member || !ui.session) return;
    const MemberId& id = *w.viewed_member;
    const protocol::SessionSnapshot& s = *ui.session;
    const protocol::MemberCard* member = nullptr;
    if (s.party) {
        for (const protocol::MemberCard& c : s.party->members)
            if (c.identity == id) member = &c;
    }
    // The viewed member has left the party, or the party is gone, so the copies, the cursor trail
    // and the message go too.
    if (member == nullptr) {
        ui.inspected_inventory.reset();
        ui.inspected_status.reset();
        ui.status_cursor_trail = CursorTrail{};
        hide_message_at_once(ui.list_message);
        return;
    }
    // The record is used just when it names this member, has a level from 1 to 99, carries empty
    // items and store lists, and a catalogue is present. Otherwise the inventory already shown
    // stays.
    const auto& record = s.status;
    if (!record || record->holdings.identity != id || record->level < 1 || record->level > 99 ||
        !record->holdings.items.empty() || !record->holdings.store.empty() || ui.catalog == nullptr) {
        return;
    }
    // The first byte of the appearance in wire form serves as the class index for building the
    // rows.
    const std::uint8_t class_index = protocol::appearance_wire_bytes(member->appearance)[0];
    auto rows = build_inventory_rows(*ui.catalog, character_inventory(record->holdings), class_index);
    // A failed build is logged and keeps the earlier inventory rather than showing a partial one.
    if (!rows) {
        session_left_out(fmt::format("the selected party member's inventory is not shown: {}", rows.error()));
        return;
    }
    ui.inspected_inventory = std::move(*rows);
}

namespace {

// The character record's values in the status record's order: the 8 combat parameters, then the 6 affinities
// and, in the last word, the 2 tolerances, high half first as on the wire.
CharacterStatus own_character_status(const protocol::SnapshotStatus& record) {
    // value_c is the money and value_b the experience for the next level, so the letters do not
    // follow the order of the fields.
    CharacterStatus status{.experience = record.value_a,
                           .money = record.value_c,
                           .next_level_experience = record.value_b,
                           .level = record.level};
    for (std::size_t i = 0; i < 8; ++i) status.parameters[i] = static_cast<std::int16_t>(record.numbers[i]);
    // Reads numbers 8 to 13, so the record must hold at least 14 numbers.
    for (std::size_t i = 0; i < 6; ++i) status.further_parameters[i] = static_cast<std::int16_t>(record.numbers[8 + i]);
    // Splits one 32-bit word into two signed halves: 0x0005FFFE gives 5 here and -2 in the next
    // entry.
    status.further_parameters[6] = static_cast<std::int16_t>(record.value_d >> 16);
    status.further_parameters[7] = static_cast<std::int16_t>(record.value_d & 0xFFFF);
    return status;
}

}  // namespace

// The player's own character record, when the server sent it, is the status record (the shop's and the trade's
// money among it) and gives the gate's entry levels.
void update_own_character(FieldUi& ui, const SessionPlayerId& player_id, const SessionFields& next) {
    // A record may describe another party member, which update_selected_member handles; without
    // this test that member's money and level would replace the player's.
    if (!next.character || next.character->holdings.identity != player_id) return;
    ui.character_status = own_character_status(*next.character);
    const auto level = static_cast<std::int16_t>(next.character->level);
    // The server rows are refreshed just when the level differs, so a snapshot that changes money
    // or experience alone does not rebuild them.
    if (ui.rift_gate.character_level == level) return;
    ui.rift_gate.character_level = level;
    refresh_server_rows(ui);
}

// Update step 15.
void update_party_page(FieldUi& ui, bool had_party) {
    // had_party comes from before the snapshot was stored, while the session read below is the new
    // one; together they show that the party has just ended.
    if (ui.menu_mode != 2 || ui.windows.menu_page != MENU_PARTY) return;
    const bool in_party = ui.session && ui.session->party;
    const std::uint8_t code = ui.session ? ui.session->outcome.outcome.value_or(RESULT_NONE) : RESULT_NONE;
    // An open social list is left alone by the result codes; just the loss of the party closes it
    // and falls back to the social page.
    if (ui.windows.social_list.is_open()) {
        if (had_party && !in_party) {
            close_open_windows(ui);
            ui.windows.menu_page = MENU_SOCIAL;
        }
        return;
    }
    // Codes 16 and 17 close the whole menu and are tested first, so they win over the fallback to
    // the social page when the party ended in the same snapshot.
    if (code == 16 || code == 17) {
        close_open_windows(ui);
        hide_message_at_once(ui.list_message);
        clear_list_picker(ui);
        hide_menu_and_hud(ui);
    } else if (code == 15 && ui.social.role == PARTY_ROLE_LEADER) {
        // The role was set earlier in this same update, so a player who has just lost the lead
        // does not get the removal list.
        open_social_list(ui, SocialList{.kind = SocialListKind::PartyRemoval});
    } else if (had_party && !in_party) {
        close_open_windows(ui);
        ui.windows.menu_page = MENU_SOCIAL;
    }
}

// Update step 16.
void update_social_lists(FieldUi& ui, const std::optional<SessionPlayerId>& selected_before) {
    SocialList& list = ui.windows.social_list;
    if (list.kind == SocialListKind::MemberAddresses) {
        // The address list was rebuilt with the snapshot, so row numbers may have shifted. With 5
        // rows left a cursor at 9 goes to 4, unless the address selected before is now at row 2,
        // say, in which case it goes there.
        const auto order = addresses_in_display_order(ui);
        // The selected address keeps the cursor; else the cursor is held to the last row.
        std::uint64_t row = std::min<std::uint64_t>(ui.social_cursor, order.empty() ? 0 : order.size() - 1);
        if (selected_before) {
            for (std::size_t i = 0; i < order.size(); ++i)
                if (order[i]->player_id == *selected_before) row = i;
        }
        // The trail is reset just on an actual move, so an unchanged row keeps its animation.
        if (row != ui.social_cursor) {
            ui.social_cursor = row;
            ui.social_cursor_trail = CursorTrail{};
        }
    } else if (list.kind == SocialListKind::MemberActions) {
        if (!find_member_address(ui, list.member)) show_address_in_book(ui, list.member);
    }
    if (ui.windows.party_call) {
        const auto question = [](const PartyCall& call) -> std::optional<std::pair<std::uint8_t, PlayerId>> {
            if (const auto* q = std::get_if<QuestionPending>(&call)) return std::pair{q->kind, q->player};
            if (const auto* q = std::get_if<QuestionShown>(&call)) return std::pair{q->kind, q->player};
            if (const auto* q = std::get_if<QuestionAnswered>(&call)) return std::pair{q->kind, q->player};
            return std::nullopt;
        };
        // Call states that carry no question give an empty result and are left untouched.
        if (const auto asked = question(*ui.windows.party_call)) {
            const auto& [kind, id] = *asked;
            const auto holds = [&](const std::vector<PlayerCard>& cards) {
                return std::any_of(cards.begin(), cards.end(), [&](const PlayerCard& c) { return c.player_id == id; });
            };
            // A question is out of date when the request behind it has disappeared, the member can
            // no longer be invited, or a join meets a locked party. An unknown kind stays open.
            bool gone = false;
            if (kind == QUESTION_CARD) gone = !holds(ui.social.card_requests);
            if (kind == QUESTION_INVITE) gone = !can_invite_member(ui, id);
            if (kind == QUESTION_JOIN) gone = !holds(ui.social.party_requests) || ui.social.party_lock;
            if (gone) {
                // Takes the question back along with its quick confirm flag, message and menu
                // mode, so that a confirmation cannot reach a request that no longer exists.
                ui.windows.party_call_quick_confirm = false;
                ui.windows.party_call.reset();
                hide_message_at_once(ui.windows.menu_message);
                ui.menu_mode = 0;
                ui.hud_fade = 1;
            }
        }
    }
    // A confirmation holds a player chosen earlier. If that player is no longer a possible
    // recipient, or for kind 12 no longer has a card request, the list behind the question is
    // opened again. The else keeps a list opened here from being tested by the second branch.
    if (list.kind == SocialListKind::Confirm && list.request.kind == 11) {
        const PlayerId id = list.member;
        const auto recipients = card_recipients(ui);
        const bool still = std::any_of(recipients.begin(), recipients.end(),
                                       [&](const PlayerCard* c) { return c->player_id == id; });
        if (!still) open_social_list(ui, SocialList{.kind = SocialListKind::SendCard});
    } else if (list.kind == SocialListKind::Confirm && list.request.kind == 12) {
        const auto& requests = ui.social.card_requests;
        const bool still = std::any_of(requests.begin(), requests.end(),
                                       [&](const PlayerCard& c) { return c.player_id == list.member; });
        if (!still) open_social_list(ui, SocialList{.kind = SocialListKind::CardRequests});
    }
}

// Update step 17.
void update_trade_state(FieldUi& ui) {
    if (!ui.session || !ui.session->trade) return;
    const protocol::TradeState& trade = *ui.session->trade;
    std::string partner;
    // The partner's name is looked up among the listed players first and then in the address book;
    // if neither has it, the trade is applied with an empty name.
    for (const PlayerCard& p : ui.social.players)
        if (p.player_id == trade.other) partner = p.name;
    if (partner.empty()) {
        if (const MemberAddress* a = find_member_address(ui, trade.other)) partner = a->name;
    }
    apply_session_trade(ui, trade_record(trade), escape_outside_text(partner), false);
}

// Update step 18.
void clamp_menu_cursor(FieldUi& ui) {
    // The number of entries can shrink with the new state. A cursor at 6 on a page with 4 entries
    // goes to 3. The test for 0 is needed because the count is unsigned and 0 - 1 would wrap to a
    // huge limit.
    const std::uint16_t page = ui.windows.menu_page;
    if (page >= ui.menu_cursors.size()) return;
    const std::uint64_t rows = menu_entries(ui, page).size();
    ui.menu_cursors[page] = rows == 0 ? 0 : std::min<std::uint64_t>(ui.menu_cursors[page], rows - 1);
}

void apply_session_update(FieldUi& ui, const SessionPlayerId& player_id, protocol::SessionSnapshot snapshot) {
    const SessionFields next = session_fields(snapshot);
    // The party state and the selected address are read before the steps run, because storing the
    // snapshot replaces both the session and the address list they come from.
    const bool had_party = ui.session && ui.session->party;
    std::optional<SessionPlayerId> selected_before;
    if (ui.windows.social_list.kind == SocialListKind::MemberAddresses) {
        if (const auto selected = selected_social_player(ui)) selected_before = selected->player_id;
    }
    update_session_identity(ui, player_id);
    update_account_storage(ui, next);
    update_word_list(ui, next);
    update_known_keywords(ui, next);
    queue_new_keywords(ui, next);
    update_word_check(ui, player_id, next);
    update_chat_state(ui, player_id);
    update_chat_result(ui, next);
    append_chat_lines(ui, player_id, next);
    update_new_requests(ui, next);
    update_party_role(ui, player_id, next);
    route_party_events(ui, player_id, next);
    update_own_character(ui, player_id, next);
    // The dividing line of the sequence: the calls above use next and the previous session, those
    // below use the stored snapshot. A step moved across it would compare the new state with
    // itself or read emptied lists.
    keep_session_snapshot(ui, std::move(snapshot));
    ui.windows.roster_received = true;
    update_selected_member(ui);
    update_party_page(ui, had_party);
    update_social_lists(ui, selected_before);
    update_trade_state(ui);
    clamp_menu_cursor(ui);
}

}  // namespace ostwend::fieldui

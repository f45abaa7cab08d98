/*
 * Applies hand-built session snapshots to a field UI and checks the state they leave behind. The
 * helpers make the input: session_ui builds the UI, session_card, session_address and
 * session_result build pieces of a snapshot, and session_apply passes them to
 * apply_session_snapshot with ME as the player. Many results depend on the difference from the
 * snapshot before, so several tests apply two or more to one UI, and the order of those calls
 * matters. Others take a fresh UI for each row of a case table, so that no row sees what another
 * left. The last test uses no snapshot and runs the reset steps one by one.
 */
#include "fieldui/server/session_update.hpp"

#include "fieldui/chat/chat_log.hpp"
#include "fieldui/gate/gate_window.hpp"
#include "fieldui/hud/party_sync.hpp"
#include "fieldui/menu/shortcuts.hpp"
#include "fieldui/server/trap_boxes.hpp"
#include "fieldui/social/member_addresses.hpp"
#include "fieldui/state/presence_types.hpp"
#include "fieldui/state/field_ui.hpp"
#include "support/account_records.hpp"
#include "support/archive_fixture.hpp"
#include "support/inventory_catalog.hpp"
#include "support/town_disc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::fieldui {
namespace {

using protocol::SessionSnapshot;

// session_apply passes this identity as the player's own, so cards, chat lines and status records
// with id 1 belong to the player, and other ids belong to somebody else.
const PlayerId ME{1};
// The look whose portraits the test archive holds, and one past its class's models.
const protocol::Appearance LOOK{.character_class = 1, .colour = 1, .variant = 2, .model = 3};
// Class 0 with model 200 has no portrait in the archive, which lets a test check a member who is
// valid in all but the picture.
const protocol::Appearance NO_SUCH_LOOK{.character_class = 0, .colour = 0, .variant = 0, .model = 200};

// The archive is built on the first call and kept in a function-local static, so later calls share
// one read-only copy instead of scanning again. The arguments repeat LOOK's four values with the
// model ahead of the variant, so a change to LOOK has to be made here too.
std::shared_ptr<const data::Archive> session_archive() {
    static const auto archive = support::scanned_archive("session_portraits", support::portrait_members(1, 3, 2, 1));
    return archive;
}

// The gauge of 40 out of 50 gives tests a known HP to look for. The flag ends up as the roster's
// online mark, so a test that wants an offline member clears it on the finished card.
protocol::MemberCard session_card(std::uint8_t id, std::string name, protocol::Appearance look = LOOK) {
    return protocol::MemberCard{.identity = PlayerId{id}, .name = std::move(name), .appearance = look,
                                .pair_a_current = 40, .pair_a_max = 50, .flag = true};
}

// Wraps the same card that the party uses, so one person can stand in the party and in the address
// book with equal id, name and look.
protocol::AddressEntry session_address(std::uint8_t id, std::string name, protocol::Appearance look = LOOK) {
    return {.card = session_card(id, std::move(name), look), .online = true};
}

// A UI with the player's two persistent portraits and the test catalogue.
FieldUi session_ui() {
    FieldUi ui;
    // The UI stores only the address, so the catalogue must outlive every UI made here.
    ui.catalog = &support::inventory_catalog();
    ui.window_skins = WindowSkins{};
    // Heights 1 and 2 tell the two persistent records apart. Party portraits are added behind
    // them, so the first one built for a party gets index 2.
    ui.window_skins->portraits = {SkinRecord{.height = 1}, SkinRecord{.height = 2}};
    return ui;
}

// ASSERT_TRUE can only be used in a function returning void, and on failure it leaves this helper,
// not the calling test. The snapshot is taken by value, so a test can go on changing its own copy
// and apply it again.
void session_apply(FieldUi& ui, SessionSnapshot snapshot) {
    ASSERT_TRUE(apply_session_snapshot(ui, session_archive().get(), ME, std::move(snapshot)).has_value());
}

// Carries a request's result and nothing else. The default detail of 0 is a sub-code with a
// meaning of its own for code 24, not a sign that the detail is absent.
SessionSnapshot session_result(std::uint8_t code, std::uint8_t detail = 0) {
    SessionSnapshot s;
    s.outcome.outcome = code;
    s.outcome.sub_code = detail;
    return s;
}

// Reduces the queue to its kinds in queue order, so a single comparison checks the order and the
// number of notices as well as their kinds.
std::vector<NoticeKind> session_notice_kinds(const FieldUi& ui) {
    std::vector<NoticeKind> kinds;
    for (const FieldNotice& n : ui.field_notices.queue) kinds.push_back(n.kind);
    return kinds;
}

// Keeps only the System lines, in log order, so that messages from players do not disturb the
// comparison.
std::vector<std::string> session_system_lines(const FieldUi& ui) {
    std::vector<std::string> lines;
    for (const auto& line : ui.chat_log.lines)
        if (line.kind == ChatLineKind::System) lines.push_back(line.text);
    return lines;
}

// Sounds leave the UI as events, so a test looks for the number among them. Kind and value are
// both compared, because the value alone could belong to an event of another kind.
bool session_sound(const FieldUi& ui, std::uint32_t sound) {
    return std::any_of(ui.events.begin(), ui.events.end(),
                       [&](const UiEvent& e) { return e.kind == UI_EVENT_SOUND && e.value == sound; });
}

// The first snapshot sets the baseline, so Birch is stored without a notice. The second is
// compared with it, and only id 3, the difference, is announced.
TEST(SessionSnapshot, NewAddressesAreAnnouncedOnceAfterTheFirstSnapshot) {
    FieldUi ui = session_ui();
    SessionSnapshot first;
    first.addresses = {session_address(2, "Birch")};
    session_apply(ui, first);
    EXPECT_TRUE(ui.field_notices.queue.empty()) << "the first snapshot announces nothing";
    ASSERT_EQ(ui.member_addresses.size(), 1u);
    EXPECT_EQ(ui.window_skins->member_portraits.size(), 1u);
    EXPECT_EQ(ui.window_skins->card_portraits.size(), 1u);

    // Starting from a copy keeps Birch in the book, so that the added address is the only
    // difference between the two snapshots.
    SessionSnapshot second = first;
    second.addresses.push_back(session_address(3, "Ce#dar"));
    session_apply(ui, second);
    ASSERT_EQ(ui.field_notices.queue.size(), 1u);
    EXPECT_EQ(ui.field_notices.queue[0].kind, NoticeKind::MemberAddressAdded);
    // A single # begins a colour code such as #Y in UI text. The one in the name is therefore
    // doubled, so that it shows as a character.
    EXPECT_EQ(ui.field_notices.queue[0].first, "Ce##dar");
    EXPECT_EQ(ui.window_skins->member_portraits.size(), 2u);

    // An unchanged book leaves the portrait maps alone and announces nothing again.
    ui.window_skins->member_portraits.clear();
    session_apply(ui, second);
    EXPECT_EQ(ui.field_notices.queue.size(), 1u);
    // The map was emptied by hand as a marker. A rebuild would have filled it again, so finding it
    // still empty proves that the unchanged book was skipped.
    EXPECT_TRUE(ui.window_skins->member_portraits.empty());
}

// A missing portrait must not fail the snapshot: session_apply still demands success, and the
// member loses only the picture, not the slot or the address.
TEST(SessionSnapshot, PortraitsThatCannotBeBuiltAreLeftOutAndTheRestApplies) {
    FieldUi ui = session_ui();
    SessionSnapshot s;
    // Me stands first, which makes the player the leader. The look without a portrait is second,
    // so the gap falls inside the three slots, and the fourth member goes past them.
    s.party = protocol::SnapshotParty{.mode = 1, .members = {session_card(1, "Me"), session_card(5, "Odd", NO_SUCH_LOOK), session_card(6, "Ash"),
                                                           session_card(7, "Fourth")}};
    s.addresses = {session_address(5, "Odd", NO_SUCH_LOOK), session_address(6, "Ash")};
    s.chat = {{.target = {.channel = 1}, .sender = PlayerId{6}, .sender_name = "Ash",
               .text = support::chat_text_of("hi")}};
    session_apply(ui, s);
    // Three slots for four members; the odd look gets a slot without a portrait.
    ASSERT_EQ(ui.hud_members.size(), 3u);
    EXPECT_EQ(ui.hud_members[0].name, "Me");
    // Indices continue after the two persistent portraits. Me gets 2, Odd gets 255, which means no
    // portrait and uses up no index, and Ash gets 3. That gives the four portraits counted below.
    EXPECT_EQ(ui.hud_members[0].portrait, 2);
    EXPECT_EQ(ui.hud_members[1].portrait, 255);
    EXPECT_EQ(ui.hud_members[2].portrait, 3);
    EXPECT_EQ(ui.window_skins->portraits.size(), 4u);
    // The card's pair_a_current of 40 reaches the slot inside its status word, from which
    // status_hp reads it back.
    EXPECT_EQ(status_hp(ui.hud_members[0].status), 40);
    EXPECT_EQ(ui.window_skins->member_portraits.count(PlayerId{5}), 0u);
    EXPECT_EQ(ui.window_skins->member_portraits.count(PlayerId{6}), 1u);
    // The rest of the snapshot arrived.
    EXPECT_EQ(ui.social.role, PARTY_ROLE_LEADER);
    EXPECT_EQ(ui.member_addresses.size(), 2u);
    EXPECT_EQ(ui.chat_log.lines.size(), 1u);

    // Same members with new gauges keep the textures; leaving the party drops them.
    s.party->members[0].pair_a_current = 12;
    // The height of 77 marks the texture already in place. Rebuilding the portraits would
    // overwrite it, so its survival shows that only the gauges were updated.
    ui.window_skins->portraits[2].height = 77;
    session_apply(ui, s);
    EXPECT_EQ(status_hp(ui.hud_members[0].status), 12);
    EXPECT_EQ(ui.window_skins->portraits[2].height, 77u);
    s.party.reset();
    session_apply(ui, s);
    EXPECT_TRUE(ui.hud_members.empty());
    // The two left are the persistent portraits from session_ui, which have to survive when the
    // party's own are dropped.
    EXPECT_EQ(ui.window_skins->portraits.size(), 2u);
    EXPECT_EQ(ui.social.role, PARTY_ROLE_NONE);
}

// Dereferences the roster without a check, so the party must be set before this is called. An
// empty roster is fine and gives no rows.
std::vector<std::pair<PlayerId, std::uint8_t>> session_roster(const FieldUi& ui) {
    std::vector<std::pair<PlayerId, std::uint8_t>> rows;
    for (const RosterMember& m : *ui.party_roster) rows.emplace_back(m.player_id, m.online);
    return rows;
}

// The party as the session reports it becomes the roster the HUD, the bubbles and the targets read.
TEST(SessionSnapshot, ThePartyFillsTheRosterInTheSessionsOrder) {
    FieldUi ui = session_ui();
    SessionSnapshot s;
    session_apply(ui, s);
    // No party in the snapshot means no roster at all, which differs from a roster without
    // members. The end of this test checks both.
    EXPECT_FALSE(ui.party_roster.has_value());

    // The leader first; an offline member keeps its place; a look without a portrait is still a member.
    s.party = protocol::SnapshotParty{.members = {session_card(4, "Lead"), session_card(1, "Me"),
                                                  session_card(5, "Odd", NO_SUCH_LOOK), session_card(6, "Away")}};
    // Clears the online mark of Away, the fourth card, which gives the 0 in the last expected row.
    s.party->members[3].flag = false;
    session_apply(ui, s);
    ASSERT_TRUE(ui.party_roster.has_value());
    EXPECT_EQ(session_roster(ui), (std::vector<std::pair<PlayerId, std::uint8_t>>{
                                      {PlayerId{4}, 1}, {PlayerId{1}, 1}, {PlayerId{5}, 1}, {PlayerId{6}, 0}}));
    EXPECT_EQ((*ui.party_roster)[0].name, "Lead");
    EXPECT_EQ((*ui.party_roster)[2].name, "Odd");
    // The slots match the roster's first three against the area's players.
    const PresenceMap presence{{PlayerId{1}, PresenceEntry{.presence_id = 21}},
                               {PlayerId{4}, PresenceEntry{.presence_id = 24}}};
    // Lead and Me are found with presence ids 24 and 21. Odd is third in the roster but not in the
    // presence map, so its slot stays unmatched, and Away is fourth and has no slot to fill.
    EXPECT_EQ(match_party_members(ui, presence),
              (std::array<PartyMatch, 3>{PartyMatch{true, 24}, PartyMatch{true, 21}, PartyMatch{}}));

    // A later snapshot replaces the roster whole, the same members in a new order included.
    s.party->members = {session_card(1, "Me"), session_card(4, "Lead")};
    session_apply(ui, s);
    EXPECT_EQ(session_roster(ui),
              (std::vector<std::pair<PlayerId, std::uint8_t>>{{PlayerId{1}, 1}, {PlayerId{4}, 1}}));
    // A party with no members is still a party, so the roster stays set and empty. Only a missing
    // party, applied next, removes it.
    s.party->members.clear();
    session_apply(ui, s);
    ASSERT_TRUE(ui.party_roster.has_value());
    EXPECT_TRUE(ui.party_roster->empty());
    // Leaving the party leaves no roster, so the slots fall back to the player alone.
    s.party.reset();
    session_apply(ui, s);
    EXPECT_FALSE(ui.party_roster.has_value());
}

// Each case gives a fresh UI one result and checks its possible effects: a notice line, a queued
// notice and the closing of the gate window. In this table a result uses the line or the queue,
// not both, and the last two rows use neither.
TEST(SessionSnapshot, RequestResultsSetTheNoticeLineOrQueueANotice) {
    const struct {
        std::uint8_t code, detail;
        std::string line;  // empty: none
        std::vector<NoticeKind> queued;
        bool gate_closed;
    } cases[] = {
        {10, 0, "", {NoticeKind::AddressAlreadyAccepted}, false},
        {24, 0, "Doze Rivero is awaiting its special map route.", {}, true},
        {24, 1, "A party member is below this server's entry level.", {}, true},
        {24, 2, "The leader has not learned these server keywords.", {}, true},
        {24, 3, "The party cannot be changed during battle.", {}, false},
        {24, 4, "Claim the Hald Statue treasure before disbanding.", {}, false},
        {24, 5, "You cannot form or join a party in a Hald Statue room.", {}, false},
        {24, 6, "Wait for the party invitation to finish before removing this address.", {}, false},
        {24, 13, "", {NoticeKind::AlreadyInParty}, false},
        {24, 18, "", {NoticeKind::NotAtDeparture}, true},
        {24, 19, "", {NoticeKind::InBattle}, true},
        {24, 9, "", {}, false},
        {255, 0, "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << "/" << int(c.detail));
        FieldUi ui = session_ui();
        // The gate has to be open beforehand, since a gate already at 0 could not show whether the
        // result closed it.
        ui.windows.gate.window_state = 2;
        session_apply(ui, session_result(c.code, c.detail));
        EXPECT_EQ(ui.notice_line ? ui.notice_line->text : "", c.line);
        if (ui.notice_line) EXPECT_EQ(ui.notice_line->frames, 180);
        EXPECT_EQ(session_notice_kinds(ui), c.queued);
        // Code 24 closes the gate for details 0, 1, 2, 18 and 19. In the other rows the window
        // must keep its state of 2.
        EXPECT_EQ(ui.windows.gate.window_state == 0, c.gate_closed);
    }
}

// One bad entry refuses the whole list, so nothing is taken in part. The valid row reaches the
// highest accepted count, 99, while counts 0 and 100, category 14, slot 30 and a slot or item used
// twice are each refused.
TEST(SessionSnapshot, TheStorageListIsRefusedWhole) {
    const auto entry = [](std::uint8_t slot, std::uint8_t category, std::uint16_t id, std::uint8_t count) {
        return protocol::StoredItem{.slot = slot, .item = {.category = category, .entry = id}, .count = count};
    };
    std::vector<protocol::StoredItem> full;
    for (std::uint8_t i = 0; i < 31; ++i) full.push_back(entry(i, 10, 2, 1));
    const struct {
        const char* name;
        std::vector<protocol::StoredItem> entries;
        bool taken;
    } cases[] = {
        {"valid", {entry(0, 10, 2, 3), entry(4, 10, 5, 99)}, true},
        {"31 entries", full, false},
        {"count 0", {entry(0, 10, 2, 0)}, false},
        {"count 100", {entry(0, 10, 2, 100)}, false},
        {"category 14", {entry(0, 14, 2, 1)}, false},
        {"slot 30", {entry(30, 10, 2, 1)}, false},
        {"a repeated slot", {entry(1, 10, 2, 1), entry(1, 10, 5, 1)}, false},
        {"a repeated item", {entry(1, 10, 2, 1), entry(2, 10, 2, 1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldUi ui = session_ui();
        // The list is stored in the shop window itself, so the window has to be there and be of
        // the Storage kind before the snapshot is applied.
        ui.shop_window = ShopWindow{.kind = ShopKind::Storage};
        SessionSnapshot s;
        s.storage = protocol::AccountStorage{.storage_value = 77, .entries = c.entries};
        session_apply(ui, s);
        // A refused list does not fail the snapshot, since session_apply has already required
        // success. It only leaves the window without storage.
        EXPECT_EQ(ui.shop_window->account_storage.has_value(), c.taken);
        // The stamp comes from the snapshot's storage_value. It is read only when the list was
        // taken, because the optional is empty otherwise.
        if (c.taken) EXPECT_EQ(ui.shop_window->account_storage->stamp, 77u);
    }
    // Not at the storage shop: nothing is taken.
    FieldUi ui = session_ui();
    ui.shop_window = ShopWindow{.kind = ShopKind::Item};
    SessionSnapshot s;
    // This entry is the first one of the valid case above, so the shop's kind is the only reason
    // left for not taking it.
    s.storage = protocol::AccountStorage{.entries = {entry(0, 10, 2, 3)}};
    session_apply(ui, s);
    EXPECT_FALSE(ui.shop_window->account_storage.has_value());
}

// The identity inside holdings decides whose record this is: id 1 updates the player's own status,
// while id 7 stands for a party member.
protocol::SnapshotStatus character_record(std::uint8_t id, std::uint16_t level) {
    protocol::SnapshotStatus record{.level = level};
    record.holdings.identity = PlayerId{id};
    return record;
}

// The cases share one UI and depend on their order. The third expects the level 99 and the money
// that the second left, which shows that a party member's record changes neither.
TEST(SessionSnapshot, ThePlayersOwnRecordSetsTheStatusAndTheGateLevel) {
    FieldUi ui = session_ui();
    const std::array<std::uint16_t, 6> allowed{1, 2, 3, 4, 5, 6};
    // Server 6 is in the allowed list, yet it joins the gate's rows only when the level is high
    // enough: not at 30, but at 99.
    set_current_area_server(ui, 1, allowed);
    ui.windows.roster_received = false;  // a character's field UI, before its session's first snapshot
    session_apply(ui, SessionSnapshot{});
    EXPECT_TRUE(ui.windows.roster_received);  // the roster came with the first snapshot
    // The snapshot had no status record, so the level and the status stay unset instead of
    // becoming zero.
    EXPECT_EQ(ui.rift_gate.character_level, std::nullopt);
    EXPECT_FALSE(ui.character_status);

    // Money travels in value_c, as the field-by-field check at the end of this test confirms.
    const auto with_money = [](protocol::SnapshotStatus record, std::uint64_t money) {
        record.value_c = money;
        return record;
    };
    const struct {
        const char* name;
        protocol::SnapshotStatus record;
        std::optional<std::int16_t> level;
        bool sixth_server;
        std::optional<std::uint64_t> money;
    } cases[] = {
        {"own record", with_money(character_record(1, 30), 1200), 30, false, 1200},
        {"own record past 98", with_money(character_record(1, 99), 9'999'999), 99, true, 9'999'999},
        {"a party member's record", with_money(character_record(7, 30), 5), 99, true, 9'999'999},
    };
    for (const auto& c : cases) {
        SessionSnapshot s;
        s.status = c.record;
        session_apply(ui, s);
        EXPECT_EQ(ui.rift_gate.character_level, c.level) << c.name;
        // Counting instead of searching also catches a sixth server listed twice after several
        // records on the same UI.
        EXPECT_EQ(std::ranges::count(ui.rift_gate.server_rows, 6), c.sixth_server ? 1 : 0) << c.name;
        ASSERT_TRUE(ui.character_status) << c.name;
        EXPECT_EQ(ui.character_status->money, c.money) << c.name;
    }
    // A snapshot without the record keeps the status.
    session_apply(ui, SessionSnapshot{});
    ASSERT_TRUE(ui.character_status);
    EXPECT_EQ(ui.character_status->money, 9'999'999u);

    // Every value lands in its place: the two 64-bit words apart, the parameters in order, the last word's halves.
    protocol::SnapshotStatus record = character_record(1, 42);
    // value_a becomes the experience, value_b the experience for the next level and value_c the
    // money. All eight bytes of value_a differ, so a lost or swapped half would show.
    record.value_a = 0x0102030405060708u;
    record.value_b = 777;
    record.value_c = 4321;
    // The numbers run from 100 to 113. The first eight become the parameters 100 to 107, and the
    // other six open further_parameters, where index 8 is replaced by the next line.
    for (std::uint16_t i = 0; i < 14; ++i) record.numbers[i] = static_cast<std::uint16_t>(100 + i);
    // As an unsigned word this is 65531, and 65531 - 65536 = -5, so the value has to be read as a
    // signed 16-bit number.
    record.numbers[8] = 0xFFFB;  // an affinity of -5
    // The upper half 0x0007 gives 7 and the lower half 0xFFFE gives -2. The upper half comes first
    // at the end of further_parameters.
    record.value_d = 0x0007FFFE;  // tolerances 7 and -2
    SessionSnapshot s;
    s.status = record;
    session_apply(ui, s);
    EXPECT_EQ(ui.character_status,
              (CharacterStatus{.parameters = {100, 101, 102, 103, 104, 105, 106, 107},
                               .experience = 0x0102030405060708u,
                               .money = 4321,
                               .next_level_experience = 777,
                               .further_parameters = {-5, 109, 110, 111, 112, 113, 7, -2},
                               .level = 42}));
}

// The lists are built when the record belongs to the viewed member, its level is in range and no
// items are pending. Each refused row breaks one of these conditions and keeps the others.
TEST(SessionSnapshot, TheSelectedPartyMembersListsFollowItsRecord) {
    const auto party_of = [](std::vector<std::uint8_t> ids) {
        protocol::SnapshotParty party;
        for (const std::uint8_t id : ids) party.members.push_back(session_card(id, "Member"));
        return party;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> party;
        protocol::SnapshotStatus record;
        bool built;
    } cases[] = {
        {"the member's record", {1, 7}, character_record(7, 20), true},
        {"another member's record", {1, 7}, character_record(1, 20), false},
        {"level 0", {1, 7}, character_record(7, 0), false},
        {"level 100", {1, 7}, character_record(7, 100), false},
        {"items pending", {1, 7},
         [] {
             auto r = character_record(7, 20);
             // One default item in the holdings is enough to hold the lists back. Identity and
             // level are those of the accepted row, so nothing else can be the cause.
             r.holdings.items.push_back({});
             return r;
         }(),
         false},
    };
    for (const auto& c : cases) {
        FieldUi ui = session_ui();
        // The viewed member decides whose record counts. Id 7 is in the party but is not the
        // player, so the player's own record must not fill these lists.
        ui.windows.viewed_member = PlayerId{7};
        SessionSnapshot s;
        s.party = party_of(c.party);
        s.status = c.record;
        session_apply(ui, s);
        EXPECT_EQ(ui.inspected_inventory.has_value(), c.built) << c.name;
    }

    // The member leaves the party: its copies go.
    FieldUi ui = session_ui();
    ui.windows.viewed_member = PlayerId{7};
    SessionSnapshot s;
    s.party = party_of({1, 7});
    s.status = character_record(7, 20);
    session_apply(ui, s);
    ASSERT_TRUE(ui.inspected_inventory.has_value());
    // Set by hand, so that the test sees both copies removed whether or not the record filled this
    // one.
    ui.inspected_status = CharacterStatus{};
    // The snapshot still carries a valid record for member 7. Only the party changes, so leaving
    // it must outweigh the record.
    s.party = party_of({1});
    session_apply(ui, s);
    EXPECT_FALSE(ui.inspected_inventory.has_value());
    EXPECT_FALSE(ui.inspected_status.has_value());
}

// While a word-list request is pending, a result is worded as the answer to the save. Details 2
// and 3 of code 24 give other texts in RequestResultsSetTheNoticeLineOrQueueANotice, where nothing
// is pending, so the flag selects the wording.
TEST(SessionSnapshot, AWordListSaveIsAnswered) {
    const struct {
        std::uint8_t code, detail;
        std::string line;
    } cases[] = {
        {2, 0, ""},
        {24, 2, "Learn these keywords before saving this area."},
        {24, 3, "Word List could not be saved (maximum 64 areas)."},
        {13, 0, "Word List could not be saved (maximum 64 areas)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << "/" << int(c.detail));
        FieldUi ui = session_ui();
        session_apply(ui, SessionSnapshot{});  // the first snapshot clears the word-list flags
        ui.area_server = 2;
        ui.rift_gate.word_list_request_pending = 1;
        SessionSnapshot s = session_result(c.code, c.detail);
        // The list names server 2, the same as the UI's area server. Without that match it would
        // not be taken, as the end of this test shows.
        s.area_words = protocol::AreaWords{.server = 2, .list_a = {{1, 2, 3}}};
        session_apply(ui, s);
        // A refusal ends the wait just as a successful save does.
        EXPECT_EQ(ui.rift_gate.word_list_request_pending, 0);
        EXPECT_EQ(ui.notice_line ? ui.notice_line->text : "", c.line);
        // Sound 19 goes with a refusal. The successful save shows no line and must not play it.
        EXPECT_EQ(session_sound(ui, 19), !c.line.empty());
        // The list comes from the snapshot's area_words and not from the outcome, so it is taken
        // even when the save was refused.
        ASSERT_TRUE(ui.rift_gate.saved_keywords.has_value());
        EXPECT_EQ(ui.rift_gate.saved_keywords->word_list, (std::vector<KeywordTriple>{{1, 2, 3}}));
    }
    // Another server's list is not taken.
    FieldUi ui = session_ui();
    ui.area_server = 3;
    SessionSnapshot s;
    s.area_words = protocol::AreaWords{.server = 2};
    session_apply(ui, s);
    EXPECT_FALSE(ui.rift_gate.saved_keywords.has_value());
}

TEST(SessionSnapshot, TheShortcutTableIsInstalledAndTheAnswerReleasesTheEditor) {
    FieldUi ui = session_ui();
    SessionSnapshot s;
    // Only slots 0 and 5 are filled. A text entry becomes type 1 and an untouched slot stays type
    // 0, so a shifted table would show.
    s.shortcuts[0] = protocol::ShortcutLabel{.text = support::shortcut_text_of("Hello")};
    s.shortcuts[5] = protocol::ShortcutAction{.kind = 2, .index = 10, .value = 7};
    session_apply(ui, s);
    EXPECT_EQ(ui.shortcut_palette.entries[0].type, 1);
    // Comparing with the converted slot checks that the entry landed at its own index. The
    // conversion itself is not tested here.
    EXPECT_EQ(ui.shortcut_palette.entries[5], shortcut_entry_from_slot(s.shortcuts[5]));
    EXPECT_EQ(ui.shortcut_palette.entries[1].type, 0);

    // One change waits for its answer; the saved answer lets the next change through.
    open_shortcut_editor(ui);
    // open_shortcut_editor has to run first, because it creates the editor whose slot is set here.
    ui.shortcut_editor->slot = 2;
    ASSERT_TRUE(request_shortcut_change(ui, ShortcutEntry{.type = 2, .id = 9}));
    ui.request = UiRequest{};  // taken by the scene
    // The request slot is empty again at this point, so the refusal comes from the wait for an
    // answer and not from a request still standing.
    EXPECT_FALSE(request_shortcut_change(ui, ShortcutEntry{.type = 2, .id = 9}));
    // Code 5 is the saved answer and shows no line, while code 24 with detail 9 below is a refusal
    // and shows one. Both end the wait.
    session_apply(ui, session_result(5));
    EXPECT_FALSE(ui.notice_line.has_value());
    EXPECT_TRUE(request_shortcut_change(ui, ShortcutEntry{.type = 2, .id = 9}));
    // Empties the request slot once more, so that the change asked for after the refusal finds it
    // free.
    ui.request = UiRequest{};
    session_apply(ui, session_result(24, 9));
    EXPECT_EQ(ui.notice_line->text, "Shortcut could not be saved.");
    EXPECT_FALSE(ui.windows.shortcut_change_waiting);
    // A result of none leaves a waiting change waiting.
    ASSERT_TRUE(request_shortcut_change(ui, ShortcutEntry{.type = 2, .id = 9}));
    session_apply(ui, SessionSnapshot{});
    EXPECT_TRUE(ui.windows.shortcut_change_waiting);
}

// Code 24 with detail 3 is worded as a chat refusal only while a send is pending, and otherwise
// leaves the chat log alone. Details 7 and 8 post their line even without a pending send.
TEST(SessionSnapshot, ChatResultsAndLines) {
    const struct {
        std::uint8_t code, detail;
        bool pending;
        std::vector<std::string> lines;
    } cases[] = {
        {24, 15, true, {"You are not in a party."}},
        {24, 8, false, {"That member address is no longer available."}},
        {24, 7, false, {"That player is offline."}},
        {24, 3, true, {"Chat not sent. Wait a moment and retry."}},
        {24, 3, false, {}},
        {13, 0, true, {}},  // another request's result still ends the pending send
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.code) << "/" << int(c.detail) << " " << c.pending);
        FieldUi ui = session_ui();
        ui.chat_log.send_pending = c.pending;
        session_apply(ui, session_result(c.code, c.detail));
        EXPECT_FALSE(ui.chat_log.send_pending);
        EXPECT_EQ(session_system_lines(ui), c.lines);
    }
    // Without a result the send stays pending.
    FieldUi ui = session_ui();
    ui.chat_log.send_pending = true;
    ui.chat_log.layout.message_ping = true;
    SessionSnapshot s;
    s.chat = {{.target = {.channel = 0}, .sender = PlayerId{6}, .sender_name = "Ash", .text = support::chat_text_of("hi")},
              {.target = {.channel = 2}, .sender = ME, .sender_name = "Me", .text = support::chat_text_of("yo")}};
    session_apply(ui, s);
    EXPECT_TRUE(ui.chat_log.send_pending);
    EXPECT_EQ(ui.chat_log.lines.size(), 2u);
    // Two messages arrive with the ping switched on, yet value 17 is expected once.
    EXPECT_EQ(std::count_if(ui.events.begin(), ui.events.end(), [](const UiEvent& e) { return e.value == 17; }), 1);
    // The Area line stands over its speaker.
    EXPECT_EQ(ui.bubble_slots[0].text, "hi");
    EXPECT_EQ(ui.bubble_slots[0].speaker, PlayerId{6});
    // The player's own line on channel 2 goes to the log without a bubble, so the second slot
    // stays empty.
    EXPECT_FALSE(ui.bubble_slots[1].text.has_value());
}

// One UI goes through three snapshots, and each part builds on the one before: the first fills the
// request sets, the second is compared with it, and the third arrives for another identity.
TEST(SessionSnapshot, RequestsPartyEventsAndTheIdentity) {
    FieldUi ui = session_ui();
    SessionSnapshot s;
    // cards_b feeds the unseen card requests and cards_c the unseen party requests. The ids 2 and
    // 3 differ so that a mix-up of the two lists would show.
    s.cards_b = {session_card(2, "Birch")};
    s.cards_c = {session_card(3, "Cedar")};
    s.party = protocol::SnapshotParty{.mode = 2, .members = {session_card(4, "Lead"), session_card(1, "Me")}};
    // A loot rule change is followed by three items. Only Lead's entry 2 gives a member's receipt:
    // the next item is the player's own, and entry 900 yields none.
    s.notices = {protocol::NoticeState{.state = 1},
                 protocol::NoticeItem{.identity = PlayerId{4}, .name = "Lead", .item = {.category = 10, .entry = 2}},
                 protocol::NoticeItem{.identity = ME, .name = "Me", .item = {.category = 10, .entry = 2}},
                 protocol::NoticeItem{.identity = PlayerId{4}, .name = "Lead", .item = {.category = 10, .entry = 900}}};
    s.outcome.outcome = 13;
    session_apply(ui, s);
    // Me is second in the list here, so the role is member. The first place would make the player
    // the leader.
    EXPECT_EQ(ui.social.role, PARTY_ROLE_MEMBER);
    EXPECT_EQ(ui.social.unseen_card_requests, (std::set<PlayerId>{PlayerId{2}}));
    EXPECT_EQ(ui.social.unseen_party_requests, (std::set<PlayerId>{PlayerId{3}}));
    // Code 13 with a party, then the loot rule change; the member's known item routes as a receipt.
    const auto kinds = session_notice_kinds(ui);
    // Guards the two indexed reads below. The check is for at least two, since the receipt is
    // queued as well.
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], NoticeKind::PartyLootRule);
    // Rule 2 is the party's mode and rule 1 further down is the notice's state. The order shows
    // that the notice for the outcome is queued ahead of those from the snapshot's own list.
    EXPECT_EQ(ui.field_notices.queue[0].rule, 2);
    EXPECT_EQ(kinds[1], NoticeKind::LootRuleChanged);
    EXPECT_EQ(ui.field_notices.queue[1].rule, 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), NoticeKind::MemberReceived), 1);

    // Seen requests stay seen; a request that left and came back is new again.
    ui.social.unseen_card_requests.clear();
    SessionSnapshot next;
    // Birch was already in the snapshot before, so only Elm counts as new. Clearing the set above
    // stands for the player having seen the requests.
    next.cards_b = {session_card(2, "Birch"), session_card(5, "Elm")};
    session_apply(ui, next);
    EXPECT_EQ(ui.social.unseen_card_requests, (std::set<PlayerId>{PlayerId{5}}));
    // The new snapshot has no cards_c, so the request from player 3 leaves the unseen set without
    // having been looked at.
    EXPECT_TRUE(ui.social.unseen_party_requests.empty());

    // Another character: the per-character state goes and the chat starts afresh.
    ui.known_keywords = KnownKeywords{};
    ui.keyword_queue.push_back({.word = 3});
    ui.windows.shortcut_change_waiting = true;
    post_system_message(ui.chat_log, "old");
    // Calls the function directly because session_apply passes ME. The change of identity from 1
    // to 9 is what triggers the clearing checked below.
    ASSERT_TRUE(apply_session_snapshot(ui, session_archive().get(), PlayerId{9}, SessionSnapshot{}).has_value());
    EXPECT_FALSE(ui.known_keywords.has_value());
    EXPECT_TRUE(ui.keyword_queue.empty());
    EXPECT_FALSE(ui.windows.shortcut_change_waiting);
    EXPECT_TRUE(ui.chat_log.lines.empty());
    EXPECT_EQ(ui.session_identity, PlayerId{9});
}

TEST(SessionSnapshot, KeywordsAndTheWordCheck) {
    FieldUi ui = session_ui();
    // last_reported holds the server and the three words while their check is pending, so the
    // payload further down repeats the same numbers.
    const AreaSelection asked{.area_server = 2, .words = {4, 5, 6}};
    ui.windows.gate.last_reported = asked;
    session_apply(ui, SessionSnapshot{});
    EXPECT_FALSE(ui.windows.gate.last_reported.has_value()) << "a first snapshot forgets the pending check";
    ui.windows.gate.last_reported = asked;
    SessionSnapshot s = session_result(4);
    s.known_words = {{.category = 1, .word = 30}};
    s.raw_block = protocol::RawBlock{.first = 0x81};
    // The verdict for server 2 and the words 4, 5 and 6. Its true flag becomes state 1 in
    // word_list_state, and the pending check is dropped.
    s.outcome.payload = protocol::RequestOutcomePayload{.value = 2, .numbers = {4, 5, 6}, .flag = true};
    session_apply(ui, s);
    ASSERT_TRUE(ui.known_keywords.has_value());
    // The block's first byte is stored unchanged at index 0 of the known keywords.
    EXPECT_EQ((*ui.known_keywords)[0], 0x81);
    // The category of a newly known word becomes the queued entry's server, while the word number
    // 30 stays as it is.
    EXPECT_EQ(ui.keyword_queue, (std::deque<KeywordEntry>{{.word = 30, .server = 1}}));
    EXPECT_FALSE(ui.windows.gate.last_reported.has_value());
    EXPECT_EQ(ui.rift_gate.word_list_state, (WordListState{.words = {4, 5, 6}, .server = 2, .state = 1}));
    // A restarted session (another generation) forgets the verdict.
    SessionSnapshot restarted;
    // Nothing but area_value differs from an empty snapshot, and that is enough to mark the other
    // generation. State 1 from the verdict then gives way to 2.
    restarted.area_value = 1;
    session_apply(ui, restarted);
    EXPECT_EQ(ui.rift_gate.word_list_state.state, 2);
}

// cards_a lists the people a card can be sent to. A confirmation that is already open has to be
// checked again with each snapshot, because its member may stop being one of them.
TEST(SessionSnapshot, AnOpenCardConfirmationFollowsTheRecipients) {
    FieldUi ui = session_ui();
    SessionSnapshot s;
    s.cards_a = {session_card(2, "Birch")};
    session_apply(ui, s);
    ui.menu_mode = 2;
    // The open confirmation is put together by hand for member 2, with the menu shown, so the test
    // does not depend on the way through the menus.
    ui.windows.social_list = SocialList{.kind = SocialListKind::Confirm, .member = PlayerId{2}};
    ui.windows.social_list.request.kind = 11;
    session_apply(ui, s);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::Confirm) << "still a recipient";
    // cards_a still names Birch, so the address entry alone ends her standing as a recipient and
    // sends the list back a step.
    s.addresses = {session_address(2, "Birch")};  // now in the book
    session_apply(ui, s);
    EXPECT_EQ(ui.windows.social_list.kind, SocialListKind::SendCard);
}

// The reset's steps in order, each with what it changed of a UI where everything is open or set.
TEST(FieldUiReset, TheResetRunsItsStepsInOrder) {
    FieldUi ui = session_ui();
    ui.session_identity = ME;
    // The player stands first in the party, so the role step has a role to set. Without a party
    // that step would change nothing in the trace.
    ui.social.party = std::vector<PlayerCard>{{.player_id = ME}};
    ui.notification_menu_open = true;
    ui.windows.pond = ui.windows.shop = ui.windows.interaction_menu = true;
    ui.item_use_check = 3;
    ui.windows.gate.window_state = 2;
    ui.in_dungeon = 1;
    ui.dialog = 3;
    ui.request.kind = 9;
    ui.menu_mode = 2;
    ui.windows.action_busy = true;
    ui.personal_page = 3;
    // The gate step sets the fade to 1, so it has to start at another value for the change to be
    // seen.
    ui.hud_fade = 2;

    // Each probe reads its field as a signed 64-bit integer, so flags, counters and a dialog of -1
    // can all be compared in the same way.
    struct Probe {
        const char* name;
        std::function<std::int64_t(const FieldUi&)> read;
    };
    // The order of this list is the order of names within a trace entry, which is why gate stands
    // before hud fade in the expected text.
    const std::vector<Probe> probes{
        {"notification menu", [](const FieldUi& u) { return u.notification_menu_open; }},
        {"shop", [](const FieldUi& u) { return u.windows.shop; }},
        {"item-use check", [](const FieldUi& u) { return u.item_use_check; }},
        {"gate", [](const FieldUi& u) { return u.windows.gate.window_state; }},
        {"hud fade", [](const FieldUi& u) { return u.hud_fade; }},
        {"role", [](const FieldUi& u) { return u.social.role; }},
        {"dungeon", [](const FieldUi& u) { return u.in_dungeon; }},
        {"dialog", [](const FieldUi& u) { return u.dialog; }},
        {"request", [](const FieldUi& u) { return u.request.kind; }},
        {"menu", [](const FieldUi& u) { return u.menu_mode; }},
        {"busy", [](const FieldUi& u) { return u.windows.action_busy; }},
        {"page", [](const FieldUi& u) { return u.personal_page; }},
    };
    std::vector<std::string> trace;
    for (const FieldUiResetStep& step : field_ui_reset_steps()) {
        // The values are taken again before each step, so a change is credited to the step that
        // made it and not to a later one.
        std::vector<std::int64_t> before;
        for (const Probe& p : probes) before.push_back(p.read(ui));
        step.run(ui);
        // An entry starts with the step's name and gains the name of each probe that changed. The
        // step called menu changes the probes menu and busy, which gives \"menu menu busy\".
        std::string changed(step.name);
        for (std::size_t i = 0; i < probes.size(); ++i)
            if (probes[i].read(ui) != before[i]) changed += std::string(" ") + probes[i].name;
        trace.push_back(changed);
    }
    // Names, number and order of the steps are all fixed by this list, so a step that is added,
    // renamed or moved has to be entered here as well.
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "boxes notification menu",
                         "shop windows shop",
                         "interaction item-use check",
                         "gate window gate hud fade",
                         "party role role",
                         "place dungeon",
                         "action dialog request",
                         "menu menu busy",
                         "open windows page",
                     }));
    // The whole reset is the steps.
    FieldUi again = session_ui();
    // The menu step, eighth of the nine, clears action_busy, so finding it cleared shows that
    // reset_field_ui gets at least that far.
    again.windows.action_busy = true;
    reset_field_ui(again);
    EXPECT_FALSE(again.windows.action_busy);
}

}  // namespace
}  // namespace ostwend::fieldui

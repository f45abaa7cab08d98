/*
 * Checks the decoders for a session snapshot and the records inside or beside it, such as
 * holdings, member cards, shortcut slots, request outcomes and chat targets. Most tests take a
 * valid value, change one thing, encode it with the support encoder and compare the decoder's
 * answer with "ok" or an error name. The encoder writes out-of-range values as they are, so
 * rejecting them is left to the decoder. Other tests edit or cut the encoded bytes to show which
 * rule is applied first, and round trips confirm that decoding restores the value and stops at its
 * end.
 */
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/admission/snapshot_departures.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ostwend::protocol {
namespace {

// Reduces a result of any type to "ok" or the error's name, so decoders with different return
// types can share tables.
template <typename T>
std::string snapshot_test_result(const std::expected<T, MessageError>& r) {
    return r ? std::string("ok") : std::string(message_error_name(r.error()));
}

// Encodes the snapshot without validation and decodes it again. Leftover bytes are not checked
// here; the round-trip test does that.
std::string snapshot_test_decode(const SessionSnapshot& s) {
    const auto bytes = support::encode_session_snapshot_record(s);
    BodyReader reader(bytes, 0);
    return snapshot_test_result(decode_session_snapshot(reader));
}

// A snapshot that holds one of every list element kind, so that edits can reach each of them.
SessionSnapshot snapshot_test_base() {
    // The seed is fixed, so each case starts from the same snapshot. The parts set below must be
    // present, because the edits reach into them without checking.
    SessionSnapshot s = support::random_session_snapshot(3);
    // Holdings inside a status may have neither items nor store entries, so this must be a value
    // without them or the base itself would be rejected.
    s.status = SnapshotStatus{.level = 50, .holdings = support::random_holdings(1, true)};
    s.area_words = AreaWords{.server = 3, .list_a = {{1, 2, 3}}, .list_b = {{4, 5, 6}}};
    // 4 and 479 are the largest category and word that pass; the rule table tries 5 and 480.
    s.known_words = {{4, 479}};
    s.addresses = {{support::random_member_card(8), 8, true}};
    TradeState trade;
    // Id 43 is the last one accepted for category 14 in a trade, and the table tries 44. Slot 0
    // must stay filled because several edits change it.
    trade.offer_a.items[0] = TradeItem{14, 43, 99};
    s.trade = trade;
    // Slot 29 is the last storage slot. The two items differ only in id, so setting the second to
    // {13, 7} is enough to make a duplicate.
    s.storage = AccountStorage{.storage_value = 1, .entries = {{29, {13, 7}, 99}, {0, {13, 8}, 1}}};
    return s;
}

TEST(SessionSnapshot, RandomValidRecordsRoundTrip) {
    for (std::uint32_t seed = 0; seed < 150; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const SessionSnapshot snapshot = support::random_session_snapshot(seed);
        auto bytes = support::encode_session_snapshot_record(snapshot);
        bytes.push_back(0xEE);  // what follows belongs to the response
        BodyReader reader(bytes, 0);
        const auto back = decode_session_snapshot(reader);
        ASSERT_TRUE(back.has_value()) << message_error_name(back.error());
        EXPECT_EQ(*back, snapshot);
        EXPECT_EQ(reader.remaining(), 1u);

        // Holdings are also tried on their own, with items and store entries that a status would
        // not allow. No byte is added here, so the reader must finish exactly at the end.
        const Holdings holdings = support::random_holdings(seed);
        const auto holding_bytes = support::encode_holdings_record(holdings);
        BodyReader holding_reader(holding_bytes, 0);
        const auto holdings_back = decode_holdings(holding_reader);
        ASSERT_TRUE(holdings_back.has_value()) << message_error_name(holdings_back.error());
        EXPECT_EQ(*holdings_back, holdings);
        EXPECT_TRUE(holding_reader.at_end());
    }
}

// The optional u16 after the party is the area server the player is sent to; the optional block after it the
// field warp: its leading u16 the town left, then the three area words in wire order.
TEST(SessionSnapshot, ItsDeparturesAreTheSwitchAndTheFieldWarp) {
    SessionSnapshot s = snapshot_test_base();
    // These three optional parts start absent, so each costs one zero tag in the plain record and
    // the size difference below comes only from the two that are filled in.
    s.party = std::nullopt;
    s.party_value = std::nullopt;
    s.extra_values = std::nullopt;
    const auto plain = support::encode_session_snapshot_record(s);
    s.party_value = 0x0203;
    // On the wire this is a tag, a 16-bit value and three 32-bit numbers. The first number has
    // four different bytes so that its byte order can be checked.
    s.extra_values = ExtraValues{.value = 1, .numbers = {0x0A0B0C0D, 14, 27}};
    const auto bytes = support::encode_session_snapshot_record(s);
    // Both blocks stand where the two absent tags stood.
    const auto at = static_cast<std::ptrdiff_t>(std::ranges::search(bytes, std::vector<std::uint8_t>{1, 2, 3, 1, 0, 1})
                                                    .begin() -
                                                bytes.begin());
    // The tags exist in both records. Filling in the first part adds 2 bytes, and the second adds
    // 2 + 3 * 4 = 14.
    ASSERT_EQ(bytes.size(), plain.size() + 2 + 14);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + at, bytes.begin()));
    // The six bytes 1, 2, 3, 1, 0, 1 are tag, 0x0203, tag and 0x0001, so the first number begins
    // at offset 6.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at + 6, bytes.begin() + at + 10),
              (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
    BodyReader reader(bytes, 0);
    const auto back = decode_session_snapshot(reader);
    ASSERT_TRUE(back.has_value()) << message_error_name(back.error());
    EXPECT_EQ(snapshot_server_switch(*back), std::uint16_t{0x0203});
    EXPECT_EQ(snapshot_field_warp(*back), (FieldWarp{.origin = 1, .words = {0x0A0B0C0D, 14, 27}}));

    BodyReader none_reader(plain, 0);
    const auto none = decode_session_snapshot(none_reader);
    ASSERT_TRUE(none.has_value());
    // An absent part must come back as no departure, not as server 0 or an empty warp.
    EXPECT_EQ(snapshot_server_switch(*none), std::nullopt);
    EXPECT_EQ(snapshot_field_warp(*none), std::nullopt);
}

TEST(SessionSnapshot, EveryShortSnapshotIsTruncated) {
    const auto bytes = support::encode_session_snapshot_record(snapshot_test_base());
    // Tries every seventh length from 0. A prefix of a valid snapshot has no bad value in it, so
    // running out of bytes is the only possible error.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
        BodyReader reader(std::span<const std::uint8_t>(bytes).first(cut), 0);
        EXPECT_EQ(snapshot_test_result(decode_session_snapshot(reader)), "Truncated") << "cut at " << cut;
    }
}

// Items are written as slot, category, id, count; store entries as slot, {category, id}, count;
// equipment as position, {category, id}. Items and store entries must be unique by slot and by
// item, whereas equipment may repeat the same entry.
TEST(Holdings, SlotCategoryAndUniquenessRules) {
    struct Case {
        const char* what;
        std::function<void(Holdings&)> edit;
        const char* result;
    };
    const Case cases[] = {
        {"empty", [](Holdings& h) { h = Holdings{}; }, "ok"},
        {"category 14 id 61 in slot 101",
         [](Holdings& h) {
             // For category 14 the slot has to suit the id. Id 61 in slot 101 passes, a difference
             // of 40, while id 5 in slot 44, a difference of 39, does not.
             h.items = {{101, 14, 61, 1}};
         },
         "ok"},
        {"category 14 id 62 in slot 102",
         [](Holdings& h) {
             h.items = {{102, 14, 62, 1}};
         },
         "InvalidValue"},
        {"category 14 id 5 in slot 44",
         [](Holdings& h) {
             h.items = {{44, 14, 5, 1}};
         },
         "InvalidValue"},
        {"category 13 in slot 39",
         [](Holdings& h) {
             // Slot 39 is the last one open to category 13, and 99 is the largest count; the cases
             // below go one past each.
             h.items = {{39, 13, 5, 99}};
         },
         "ok"},
        {"category 13 in slot 40",
         [](Holdings& h) {
             h.items = {{40, 13, 5, 1}};
         },
         "InvalidValue"},
        {"category 15",
         [](Holdings& h) {
             h.items = {{1, 15, 5, 1}};
         },
         "InvalidValue"},
        {"count 0",
         [](Holdings& h) {
             h.items = {{1, 2, 5, 0}};
         },
         "InvalidValue"},
        {"count 100",
         [](Holdings& h) {
             h.items = {{1, 2, 5, 100}};
         },
         "InvalidValue"},
        {"one item in two slots",
         [](Holdings& h) {
             // The slots differ, so what fails is category 2 id 5 appearing twice.
             h.items = {{1, 2, 5, 1}, {2, 2, 5, 1}};
         },
         "InvalidValue"},
        {"two items in one slot",
         [](Holdings& h) {
             h.items = {{1, 2, 5, 1}, {1, 2, 6, 1}};
         },
         "InvalidValue"},
        {"two store entries in slot 98",
         [](Holdings& h) {
             h.store = {{98, {1, 1}, 1}, {98, {1, 2}, 1}};
         },
         "InvalidValue"},
        {"one item stored twice",
         [](Holdings& h) {
             h.store = {{1, {1, 1}, 1}, {2, {1, 1}, 1}};
         },
         "InvalidValue"},
        {"store slot 99",
         [](Holdings& h) {
             h.store = {{99, {1, 1}, 1}};
         },
         "InvalidValue"},
        {"store category 14",
         [](Holdings& h) {
             h.store = {{1, {14, 1}, 1}};
         },
         "InvalidValue"},
        {"equipment position 4 category 9",
         [](Holdings& h) {
             // Position 4 and category 9 are the highest that pass, and the repeated entry shows
             // that equipment has no uniqueness rule.
             h.equipment = {{4, {9, 1}}, {4, {9, 1}}};
         },
         "ok"},
        {"equipment position 5",
         [](Holdings& h) {
             h.equipment = {{5, {1, 1}}};
         },
         "InvalidValue"},
        {"equipment category 10",
         [](Holdings& h) {
             h.equipment = {{0, {10, 1}}};
         },
         "InvalidValue"},
        {"six equipment entries",
         [](Holdings& h) {
             // The six entries are each valid, which leaves their number as the reason for the
             // error.
             h.equipment.assign(6, {0, {1, 1}});
         },
         "InvalidValue"},
        {"40 values", [](Holdings& h) { h.values.assign(40, 7); }, "ok"},
        {"41 values", [](Holdings& h) { h.values.assign(41, 7); }, "InvalidValue"},
    };
    for (const Case& c : cases) {
        // Each edit works on a fresh copy of the same random holdings, so the parts it leaves
        // alone are valid.
        Holdings h = support::random_holdings(5);
        c.edit(h);
        const auto bytes = support::encode_holdings_record(h);
        BodyReader reader(bytes, 0);
        EXPECT_EQ(snapshot_test_result(decode_holdings(reader)), c.result) << c.what;
    }
    // 103 items fail on the count, before any item is read.
    std::vector<std::uint8_t> counted(24, 0);
    // The item count comes after 24 leading bytes. If the items were read first, the missing bytes
    // would give Truncated instead.
    counted.push_back(103);
    BodyReader reader(counted, 0);
    EXPECT_EQ(snapshot_test_result(decode_holdings(reader)), "InvalidValue");
}

// In both pairs the maximum must be at least 1 and the current value must lie between 0 and that
// maximum. So 0 of 0 fails although the current value does not exceed the maximum, and a maximum
// of 0x8000 fails because it counts as negative. The limit for value64 is 2^35 - 1 =
// 34,359,738,367. A name that is too long is reported as Oversized, not InvalidValue.
TEST(MemberCard, BoundsOfItsPairsAndValues) {
    struct Case {
        const char* what;
        std::function<void(MemberCard&)> edit;
        const char* result;
    };
    const Case cases[] = {
        {"pair a 4 of 4", [](MemberCard& c) { c.pair_a_current = 4, c.pair_a_max = 4; }, "ok"},
        {"pair a 5 of 4", [](MemberCard& c) { c.pair_a_current = 5, c.pair_a_max = 4; }, "InvalidValue"},
        {"pair a max 0", [](MemberCard& c) { c.pair_a_current = 0, c.pair_a_max = 0; }, "InvalidValue"},
        {"pair a max negative as signed", [](MemberCard& c) { c.pair_a_current = 1, c.pair_a_max = 0x8000; },
         "InvalidValue"},
        {"pair b max 0", [](MemberCard& c) { c.pair_b_current = 0, c.pair_b_max = 0; }, "InvalidValue"},
        {"pair b current -1", [](MemberCard& c) { c.pair_b_current = -1, c.pair_b_max = 3; }, "InvalidValue"},
        {"pair b 3 of 2", [](MemberCard& c) { c.pair_b_current = 3, c.pair_b_max = 2; }, "InvalidValue"},
        {"value64 2^35 - 1", [](MemberCard& c) { c.value64 = (1ull << 35) - 1; }, "ok"},
        {"value64 2^35", [](MemberCard& c) { c.value64 = 1ull << 35; }, "InvalidValue"},
        {"name of 48", [](MemberCard& c) { c.name.assign(48, 'n'); }, "ok"},
        {"name of 49", [](MemberCard& c) { c.name.assign(49, 'n'); }, "Oversized"},
        {"appearance model past its class",
         [](MemberCard& c) {
             // Appearance is declared as class, colour, variant, model, so this is class 3 with
             // model 5.
             c.appearance = {3, 0, 0, 5};
         },
         "InvalidValue"},
        {"appearance colour 6",
         [](MemberCard& c) {
             // The second member is the colour, which stops at 5.
             c.appearance = {0, 6, 0, 0};
         },
         "InvalidValue"},
    };
    for (const Case& c : cases) {
        MemberCard card = support::random_member_card(21);
        c.edit(card);
        const auto bytes = support::encode_member_card_record(card);
        BodyReader reader(bytes, 0);
        EXPECT_EQ(snapshot_test_result(decode_member_card(reader)), c.result) << c.what;
    }
    // Byte edits: the code text, the flag byte.
    auto bytes = support::encode_member_card_record(support::random_member_card(21));
    auto flag = bytes;
    // The flag is the last byte of a card and may be 0 or 1.
    flag.back() = 2;
    auto code = bytes;
    // Index 10 of the code text, after the 16 + 2 bytes in front of it. Choosing '1' when the
    // character is already '0' makes sure that the byte really changes.
    code[16 + 2 + 10] = code[16 + 2 + 10] == '0' ? '1' : '0';  // the check symbol no longer fits
    for (const auto& [what, b] : {std::pair{"flag 2", flag}, std::pair{"code check", code}}) {
        BodyReader reader(b, 0);
        EXPECT_EQ(snapshot_test_result(decode_member_card(reader)), "InvalidValue") << what;
    }
}

// Each case changes one part of the base snapshot. The base row comes first because, if it fails,
// the other rows say nothing about their own rules.
TEST(SessionSnapshot, RulesOfEachPart) {
    struct Case {
        const char* what;
        std::function<void(SessionSnapshot&)> edit;
        const char* result;
    };
    // Fills both lists to their limits with the highest server and word. The triples differ within
    // each list, since repeats are rejected there; {0, 479, 0} occurs in both lists, which is
    // allowed.
    const auto full_words = [](SessionSnapshot& s) {
        AreaWords w{.server = 6};
        for (std::uint16_t i = 0; i < 64; ++i) w.list_a.push_back({i, 479, 0});
        for (std::uint16_t i = 0; i < 20; ++i) w.list_b.push_back({0, 479, i});
        s.area_words = w;
    };
    const Case cases[] = {
        {"base", [](SessionSnapshot&) {}, "ok"},
        {"level 1", [](SessionSnapshot& s) { s.status->level = 1; }, "ok"},
        {"level 99", [](SessionSnapshot& s) { s.status->level = 99; }, "ok"},
        {"level 0", [](SessionSnapshot& s) { s.status->level = 0; }, "InvalidValue"},
        {"level 100", [](SessionSnapshot& s) { s.status->level = 100; }, "InvalidValue"},
        {"status holdings with an item",
         [](SessionSnapshot& s) {
             // The item would be valid in ordinary holdings; inside a status, having any item is
             // the error.
             s.status->holdings.items = {{1, 2, 3, 4}};
         },
         "InvalidValue"},
        {"status holdings with a stored item",
         [](SessionSnapshot& s) {
             s.status->holdings.store = {{1, {2, 3}, 4}};
         },
         "InvalidValue"},
        {"64 and 20 triples", full_words, "ok"},
        {"65 triples in list A",
         [&](SessionSnapshot& s) {
             // This fails on the byte length of the field before any count is looked at. The full
             // lists take 1 + 64 * 6 + 1 + 20 * 6 = 506 bytes and pass; one more triple makes 512,
             // which is Oversized.
             full_words(s), s.area_words->list_a.push_back({9, 9, 9});
         },
         "Oversized"},
        {"21 triples in list B",
         [&](SessionSnapshot& s) {
             // With a single triple in list A the field has only 1 + 6 + 1 + 126 = 134 bytes, so
             // the length passes and the count of 21 is what fails.
             s.area_words->list_b.assign(21, {0, 0, 0});
             // Gives each triple a different first word, so that the uniqueness rule is not what
             // rejects them.
             for (std::uint16_t i = 0; i < 21; ++i) s.area_words->list_b[i][0] = i;
         },
         "InvalidValue"},
        {"word 480", [](SessionSnapshot& s) { s.area_words->list_b[0][2] = 480; }, "InvalidValue"},
        {"server 0", [](SessionSnapshot& s) { s.area_words->server = 0; }, "InvalidValue"},
        {"server 7", [](SessionSnapshot& s) { s.area_words->server = 7; }, "InvalidValue"},
        {"one triple twice",
         [](SessionSnapshot& s) {
             s.area_words->list_a = {{1, 2, 3}, {1, 2, 3}};
         },
         "InvalidValue"},
        {"the same triple in both lists",
         [](SessionSnapshot& s) {
             // List A of the base already holds {1, 2, 3}; uniqueness applies within one list.
             s.area_words->list_b = {{1, 2, 3}};
         },
         "ok"},
        {"known word 480",
         [](SessionSnapshot& s) {
             s.known_words = {{0, 480}};
         },
         "InvalidValue"},
        {"known word category 5",
         [](SessionSnapshot& s) {
             s.known_words = {{5, 1}};
         },
         "InvalidValue"},
        {"address group 9", [](SessionSnapshot& s) { s.addresses[0].group = 9; }, "InvalidValue"},
        {"33 cards in list A", [](SessionSnapshot& s) { s.cards_a.assign(33, support::random_member_card(1)); },
         "InvalidValue"},
        {"9 identities in a list", [](SessionSnapshot& s) { s.lists_d[1].assign(9, Identity{}); }, "InvalidValue"},
        {"party mode 3",
         [](SessionSnapshot& s) {
             // Mode 3 is rejected even with no members.
             s.party = SnapshotParty{3, {}};
         },
         "InvalidValue"},
        {"party of 4",
         [](SessionSnapshot& s) {
             // The cards are valid and mode 2 stays within range, so the number of members
             // decides.
             s.party = SnapshotParty{2, std::vector(4, support::random_member_card(2))};
         },
         "InvalidValue"},
        {"9 chat lines", [](SessionSnapshot& s) { s.chat.assign(9, ChatEntry{.sender_name = "a"}); }, "InvalidValue"},
        {"chat sender without a name", [](SessionSnapshot& s) { s.chat = {ChatEntry{}}; }, "InvalidText"},
        {"notice state 3", [](SessionSnapshot& s) { s.notices = {NoticeState{3}}; }, "InvalidValue"},
        {"notice kind 5",
         [](SessionSnapshot& s) {
             s.notices = {NoticeItem{{}, "b", {1, 1}, 5}};
         },
         "InvalidValue"},
        {"trade gp 9,999,999", [](SessionSnapshot& s) { s.trade->offer_b.gp = 9'999'999; }, "ok"},
        {"trade gp 10,000,000", [](SessionSnapshot& s) { s.trade->offer_b.gp = 10'000'000; }, "InvalidValue"},
        {"trade of item 44 of category 14", [](SessionSnapshot& s) { s.trade->offer_a.items[0]->id = 44; },
         "InvalidValue"},
        {"trade of one item in two slots",
         [](SessionSnapshot& s) {
             // Slot 0 holds the same category and id with a count of 99. The count here is 1, so
             // items are compared without their counts.
             s.trade->offer_a.items[2] = TradeItem{14, 43, 1};
         },
         "InvalidValue"},
        {"trade item id negative as signed", [](SessionSnapshot& s) { s.trade->offer_a.items[0]->id = 0x8000; },
         "InvalidValue"},
        {"trade stage 5", [](SessionSnapshot& s) { s.trade->stage = 5; }, "InvalidValue"},
        {"trade tail holdings checked",
         [](SessionSnapshot& s) {
             // Category 1 may not use slot 40. The error shows that holdings nested in a trade go
             // through the same rules as any others.
             s.trade->tail = TradeTail{1, Holdings{.items = {{40, 1, 1, 1}}}};
         },
         "InvalidValue"},
        {"storage of 30",
         [](SessionSnapshot& s) {
             s.storage->entries.clear();
             // Slots 0 to 29 with 30 different ids fill the storage completely.
             for (std::uint8_t i = 0; i < 30; ++i) s.storage->entries.push_back({i, {0, i}, 1});
         },
         "ok"},
        {"storage slot 30", [](SessionSnapshot& s) { s.storage->entries[0].slot = 30; }, "InvalidValue"},
        {"storage of one item twice",
         [](SessionSnapshot& s) {
             s.storage->entries[1].item = {13, 7};
         },
         "InvalidValue"},
        {"storage category 14",
         [](SessionSnapshot& s) {
             // Storage stops at category 13, the one the base uses.
             s.storage->entries[1].item = {14, 7};
         },
         "InvalidValue"},
    };
    for (const Case& c : cases) {
        // Building the base anew keeps one edit from affecting the next case.
        SessionSnapshot s = snapshot_test_base();
        c.edit(s);
        EXPECT_EQ(snapshot_test_decode(s), c.result) << c.what;
    }
}

TEST(SessionSnapshot, CountsFailBeforeTheirElements) {
    // Storage of 31 entries with nothing after the count: the count decides, not the missing entries.
    SessionSnapshot s = snapshot_test_base();
    // Storage is the last part of a snapshot, and without entries its last byte is the entry
    // count. The two edits of bytes.back() depend on that.
    s.storage = AccountStorage{};
    auto bytes = support::encode_session_snapshot_record(s);
    bytes.back() = 31;
    BodyReader reader(bytes, 0);
    EXPECT_EQ(snapshot_test_result(decode_session_snapshot(reader)), "InvalidValue");
    // A count of 1 is allowed, so now the missing entry is what fails.
    bytes.back() = 1;
    BodyReader short_reader(bytes, 0);
    EXPECT_EQ(snapshot_test_result(decode_session_snapshot(short_reader)), "Truncated");
}

TEST(SessionSnapshot, FirstFailingRuleDecides) {
    // Each record breaks one rule and then ends early: rules tested as read win, rules tested after the record lose.
    const auto cut = [](std::vector<std::uint8_t> bytes, std::size_t keep) {
        // Keeps the first bytes of a record; keep must not exceed the size, since resize would
        // otherwise add zeros.
        bytes.resize(keep);
        return bytes;
    };
    MemberCard rich = support::random_member_card(4);
    // One above the largest value allowed. This limit is tested after the whole card is read, so
    // the shortened card reports Truncated and only the complete one InvalidValue.
    rich.value64 = 1ull << 35;
    MemberCard odd_look = support::random_member_card(4);
    // Colour 6 is tested while reading, so here even the shortened card gives InvalidValue.
    odd_look.appearance = {0, 6, 0, 0};
    Holdings crowded = support::random_holdings(2);
    // The bad item comes first. The cut at 24 + 1 + 5 + 2 = 32 bytes keeps it whole and ends two
    // bytes into the second, so Truncated would mean that slots are tested too late.
    crowded.items = {{40, 1, 1, 1}, {1, 1, 2, 1}};
    SessionSnapshot low = snapshot_test_base();
    low.status->level = 0;
    SessionSnapshot far = snapshot_test_base();
    far.area_words->server = 0;
    // Server 0, repeated triples and excessive length are all wrong together. 90 triples need 540
    // bytes by themselves, more than the field may have, and that length check comes first.
    far.area_words->list_a.assign(90, {1, 1, 1});
    const auto card_bytes = support::encode_member_card_record(rich);
    const auto look_bytes = support::encode_member_card_record(odd_look);
    const auto holdings_bytes = support::encode_holdings_record(crowded);
    const auto low_bytes = support::encode_session_snapshot_record(low);
    const auto far_bytes = support::encode_session_snapshot_record(far);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::function<std::string(BodyReader&)> decode;
        const char* result;
    } cases[] = {
        {"card value64 checked after a short description", cut(card_bytes, card_bytes.size() - 5),
         [](BodyReader& r) { return snapshot_test_result(decode_member_card(r)); }, "Truncated"},
        {"card value64 whole", card_bytes, [](BodyReader& r) { return snapshot_test_result(decode_member_card(r)); },
         "InvalidValue"},
        {"card appearance tested as read", cut(look_bytes, look_bytes.size() - 5),
         [](BodyReader& r) { return snapshot_test_result(decode_member_card(r)); }, "InvalidValue"},
        {"holdings item tested as read", cut(holdings_bytes, 24 + 1 + 5 + 2),
         [](BodyReader& r) { return snapshot_test_result(decode_holdings(r)); }, "InvalidValue"},
        {"level tested as read", cut(low_bytes, 1 + 2 + 3),
         [](BodyReader& r) { return snapshot_test_result(decode_session_snapshot(r)); }, "InvalidValue"},
        {"area word field length before its server", far_bytes,
         [](BodyReader& r) { return snapshot_test_result(decode_session_snapshot(r)); }, "Oversized"},
    };
    for (const auto& c : cases) {
        BodyReader reader(c.bytes, 0);
        EXPECT_EQ(c.decode(reader), c.result) << c.what;
    }
}

// The layout is a count and its triples for list A, then the same for list B; here that is one
// triple {1, 2, 3} and a count of 0. The field has its own length, so one byte too many or too few
// is InvalidValue rather than TrailingData or Truncated.
TEST(SessionSnapshot, AreaWordFieldIsUsedUpExactly) {
    std::vector<std::uint8_t> field{1, 0, 1, 0, 2, 0, 3, 0};
    EXPECT_TRUE(decode_area_words(1, field).has_value());
    field.push_back(0);
    EXPECT_EQ(decode_area_words(1, field).error(), MessageError::InvalidValue);
    const std::vector<std::uint8_t> short_field{1, 0, 1, 0, 2};
    EXPECT_EQ(decode_area_words(1, short_field).error(), MessageError::InvalidValue);
}

// A slot is 24 bytes whatever its kind, and bytes that the kind does not use must be zero. That
// leaves one encoding for each value, which is why a decoded slot can be encoded again and
// compared byte for byte.
TEST(ShortcutSlot, UnusedBytesMustBeZero) {
    // Lays out kind, index, a 16-bit value with the high byte first and 20 label bytes. For
    // example, 0xBEEF puts 0xBE at index 2 and 0xEF at index 3. The label must fit in those 20
    // bytes.
    const auto slot = [](std::uint8_t kind, std::uint8_t index, std::uint16_t value, std::string_view label) {
        std::vector<std::uint8_t> b(24, 0);
        b[0] = kind, b[1] = index, b[2] = static_cast<std::uint8_t>(value >> 8),
        b[3] = static_cast<std::uint8_t>(value);
        std::copy(label.begin(), label.end(), b.begin() + 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<ShortcutSlot> expected;  // none: InvalidValue
    };
    // Kind 2 accepts an index up to 14, whereas kind 1 needs index 0. The label with a letter
    // after its NUL is passed with an explicit length, because a plain literal would end at the
    // NUL and lose the 'b'.
    const Case cases[] = {
        {"empty", slot(255, 0, 0, ""), ShortcutEmpty{}},
        {"empty with a value", slot(255, 0, 1, ""), std::nullopt},
        {"empty with a label byte", slot(255, 0, 0, "\x01"), std::nullopt},
        {"label", slot(0, 0, 0, "Fire"), ShortcutLabel{support::shortcut_text_of("Fire")}},
        {"all-NUL label", slot(0, 0, 0, ""), ShortcutLabel{}},
        {"label with a value", slot(0, 0, 9, "Fire"), std::nullopt},
        {"label with an unprintable byte", slot(0, 0, 0, "a\x7F"), std::nullopt},
        {"label with a letter after its NUL", slot(0, 0, 0, std::string_view("a\0b", 3)), std::nullopt},
        {"kind 1", slot(1, 0, 0xBEEF, ""), ShortcutAction{1, 0, 0xBEEF}},
        {"kind 1 with a label byte", slot(1, 0, 5, "x"), std::nullopt},
        {"kind 1 with an index", slot(1, 3, 5, ""), std::nullopt},
        {"kind 2 index 14", slot(2, 14, 5, ""), ShortcutAction{2, 14, 5}},
        {"kind 2 index 15", slot(2, 15, 5, ""), std::nullopt},
        {"kind 4 index 0", slot(4, 0, 0, ""), ShortcutAction{4, 0, 0}},
        {"kind 5", slot(5, 0, 0, ""), std::nullopt},
        {"kind 254", slot(254, 0, 0, ""), std::nullopt},
    };
    for (const Case& c : cases) {
        BodyReader reader(c.bytes, 0);
        const auto got = decode_shortcut_slot(reader);
        if (c.expected) {
            ASSERT_TRUE(got.has_value()) << c.what;
            EXPECT_EQ(*got, *c.expected) << c.what;
            EXPECT_EQ(support::encode_shortcut_slot_record(*got), c.bytes) << c.what;
        } else {
            EXPECT_EQ(snapshot_test_result(got), "InvalidValue") << c.what;
        }
    }
}

// One wire byte stands for an outcome and, for outcome 24, a sub code as well: 32 gives sub code 7
// and 49 gives 20, so the sub codes do not follow the wire order. Byte 0 is valid and means no
// outcome. Codes 25, 31 and 53 lie in or beyond the gaps and are rejected.
TEST(RequestOutcome, WireCodesAndPayload) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint8_t> outcome;
        std::uint8_t sub_code;
        const char* result;
    } cases[] = {
        {{0}, std::nullopt, 0, "ok"},
        {{1}, 8, 0, "ok"},
        {{23}, 0, 0, "ok"},
        {{24}, 20, 0, "ok"},
        {{25}, std::nullopt, 0, "InvalidValue"},
        {{31}, std::nullopt, 0, "InvalidValue"},
        {{32}, 24, 7, "ok"},
        {{44}, 24, 19, "ok"},
        {{48}, 24, 0, "ok"},
        {{49}, 24, 20, "ok"},
        {{52}, 24, 6, "ok"},
        {{53}, std::nullopt, 0, "InvalidValue"},
        {{18, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 1}, 4, 0, "ok"},
        {{18, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 2}, std::nullopt, 0, "InvalidValue"},
        {{18, 0, 7, 0, 0, 0, 1}, std::nullopt, 0, "Truncated"},
        {{}, std::nullopt, 0, "Truncated"},
    };
    for (const auto& c : cases) {
        // Prints -1 for the empty row, which has no first byte to show.
        SCOPED_TRACE(testing::Message() << "wire " << (c.bytes.empty() ? -1 : int{c.bytes[0]}));
        BodyReader reader(c.bytes, 0);
        const auto got = decode_request_outcome(reader);
        ASSERT_EQ(snapshot_test_result(got), c.result);
        if (!got) continue;
        EXPECT_EQ(got->outcome, c.outcome);
        EXPECT_EQ(got->sub_code, c.sub_code);
        // Only outcome 4, wire code 18, has a payload: a 16-bit number, three 32-bit numbers and a
        // final byte that may be 1 but not 2. An empty outcome compares unequal to 4, so it
        // expects no payload.
        EXPECT_EQ(got->payload.has_value(), c.outcome == 4);
        EXPECT_EQ(support::encode_request_outcome_record(*got), c.bytes);
    }
}

// Tag 3 is followed by 16 bytes naming the receiver, so reading ends at position 17; tag 2 has
// nothing after it and ends at 1. The 0xEE byte must stay unread in both cases. Position is
// compared only on success, so the failing rows leave it at 0.
TEST(ChatTarget, OnlyATellNamesItsReceiver) {
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* result;
        std::size_t position;
    } cases[] = {
        {{2, 0xEE}, "ok", 1},
        {{3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0xEE}, "ok", 17},
        {{3, 1, 2}, "Truncated", 0},
        {{4}, "InvalidValue", 0},
    };
    for (const auto& c : cases) {
        BodyReader reader(c.bytes, 0);
        const auto got = read_chat_target(reader);
        EXPECT_EQ(snapshot_test_result(got), c.result);
        if (got) {
            EXPECT_EQ(reader.position(), c.position);
        }
    }
}

}  // namespace
}  // namespace ostwend::protocol

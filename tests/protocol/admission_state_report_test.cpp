/*
 * Pins the byte layout and the accepted value ranges of town and field state reports, and of the
 * UI and item-use requests that can also be encoded on their own. The report tests start from a
 * valid baseline report, change what a case is about, and either compare the encoded body with
 * hand-built bytes or check that encoding fails with InvalidValue. Body comparisons go through a
 * helper that drops the account header, so they cover the payload alone. One test calls the report
 * writers directly on a buffer that already holds data, to check that a refusal leaves it
 * untouched.
 */
#include "protocol/admission/request.hpp"
#include "protocol/admission/state_report.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace ostwend::protocol {
namespace {

using account_test::Bytes;
using account_test::WireBytes;

// Encodes the request and cuts the first ACCOUNT_HEADER_BYTES off the result. A refused request
// comes back as an empty body, so a caller that compares against non-empty bytes fails there, and
// a caller that slices the result must check its size first.
Bytes state_report_body(const AccountRequest& request) {
    const auto message = encode_account_request(request);
    if (!message) return {};
    const auto bytes = message->bytes();
    return Bytes(bytes.begin() + ACCOUNT_HEADER_BYTES, bytes.end());
}

// Floats are compared as their 32-bit patterns, so the expected bytes are exact and no rounding
// tolerance is involved.
std::uint32_t state_report_bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Valid baseline for the town tests; the rule cases rely on it encoding successfully, so that a
// refusal can only come from the one field they change. The request, item use and transfer keep
// their defaults, which encode as one 0 byte each.
requests::TownStateReport state_report_town() {
    requests::TownStateReport r;
    r.player = 7;
    r.sequence = 3;
    r.position = {1.0f, 2.0f, 3.0f};
    r.facing = 0.5f;
    r.echo_a = 0xA1A2A3A4;
    r.echo_b = 0xB1B2B3B4;
    return r;
}

// Valid baseline for the field tests. Both positions differ in each coordinate so that swapped
// values show up in the bytes, and both lie inside the surface and the dungeon bounds, which lets
// a case switch the scene without breaking another rule.
requests::FieldStateReport state_report_field() {
    requests::FieldStateReport r;
    r.value_c = 0xC0C1C2C3;
    r.location = {Surface{}, 5};
    r.sequence = 9;
    r.position = {10.0f, 20.0f, 30.0f};
    r.facing = -1.0f;
    r.second_position = {11.0f, 21.0f, 31.0f};
    return r;
}

// Sequence 0 is refused in both kinds of report, so the step after 0xFFFFFFFF, which would wrap to
// 0, has to land on 1.
TEST(StateReport, SequenceSkipsZero) {
    EXPECT_EQ(next_report_sequence(0xFFFFFFFFu), 1u);
    EXPECT_EQ(next_report_sequence(0), 1u);
    EXPECT_EQ(next_report_sequence(1), 2u);
}

TEST(StateReport, TownReportBytes) {
    const Bytes body = state_report_body(state_report_town());
    WireBytes want;
    want.u32(7).u32(3).u32(state_report_bits(1.0f)).u32(state_report_bits(2.0f)).u32(state_report_bits(3.0f));
    // The eight 32-bit values take 32 bytes; the closing three zeros are the unset request, item
    // use and transfer.
    want.u32(state_report_bits(0.5f)).u32(0xA1A2A3A4).u32(0xB1B2B3B4).list({0, 0, 0});
    EXPECT_EQ(body, want.bytes);

    auto with_all = state_report_town();
    // Kind numbers are not the wire bytes: request kind 22 goes out as 11, item use form 9 as 1,
    // and the transfer with payload as 3. Their order in the tail is request, item use, transfer.
    with_all.request.kind = 22;
    with_all.request.area_server = 0x0102;
    with_all.item_use.form = 9;
    with_all.item_use.id = 0x1122334455667788ull;
    with_all.item_use.bytes[0] = 0x44;
    with_all.transfer = TransferWithPayload{0x0506, {1, 2, 3}};
    WireBytes tail;
    tail.list({11, 0x01, 0x02, 1}).u64(0x1122334455667788ull).u8(0x44).u8(3).u16(0x0506).u32(1).u32(2).u32(3);
    const Bytes full = state_report_body(with_all);
    // The filled-in tail replaces the three zero bytes, hence the minus 3: 35 - 3 + 28 gives 60.
    // The size is asserted first because the next line slices from offset 32, which would be out
    // of range on an empty body.
    ASSERT_EQ(full.size(), want.bytes.size() - 3 + tail.bytes.size());
    EXPECT_EQ(Bytes(full.begin() + 32, full.end()), tail.bytes);
}

TEST(StateReport, TownReportRules) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(requests::TownStateReport&)> change;
        bool ok;
    };
    // The facing limit includes pi as a float in both directions, while 3.1416 is already past it.
    // Coordinates may be negative here, down to -100000 inclusive. NaN needs its own case because
    // every ordered comparison with it is false, so a check written as "below the minimum or above
    // the maximum" would let it through.
    const Case cases[] = {
        {"facing pi", [](auto& r) { r.facing = 3.1415927f; }, true},
        {"facing -pi", [](auto& r) { r.facing = -3.1415927f; }, true},
        {"facing 3.1416", [](auto& r) { r.facing = 3.1416f; }, false},
        {"NaN coordinate", [nan](auto& r) { r.position.y = nan; }, false},
        {"coordinate 100000.5", [](auto& r) { r.position.z = 100000.5f; }, false},
        {"negative coordinates", [](auto& r) { r.position = {-100000.0f, -5.0f, -1.0f}; }, true},
        {"sequence 0", [](auto& r) { r.sequence = 0; }, false},
        {"request kind 24", [](auto& r) { r.request.kind = 24; }, false},
        {"item use form 11", [](auto& r) { r.item_use.form = 11; }, false},
    };
    for (const Case& c : cases) {
        auto report = state_report_town();
        c.change(report);
        const auto got = encode_account_request(report);
        EXPECT_EQ(got.has_value(), c.ok) << c.what;
        // EXPECT does not stop the test, so a case that was wrongly accepted still gets here;
        // error() may only be read when there is no value.
        if (!c.ok && !got) {
            EXPECT_EQ(got.error(), MessageError::InvalidValue) << c.what;
        }
    }
}

TEST(StateReport, FieldReportBytes) {
    auto r = state_report_field();
    r.value_f = 0xF0F1F2F3;
    r.value_g = 0x0102030405060708ull;
    r.map_point = DungeonRoomPlace{0xE0E1E2E3, 2, 9, 14};
    // id_i stays unset on purpose: it must appear as a lone 0 byte between the neighbours, which
    // are each written as a 1 byte and eight bytes of id.
    r.id_h = 1, r.id_j = 3, r.id_k = 4;
    r.activity = ActivityChoice{17, 28, 2};
    r.target = ReportTarget{0x99, 339, EntityId{0x55}};
    WireBytes want;
    want.u32(0xC0C1C2C3).list({0, 0, 0, 0}).u32(5).u32(9);
    for (const float v : {10.0f, 20.0f, 30.0f, -1.0f}) want.u32(state_report_bits(v));
    want.u8(0).u8(0).u8(1).u32(0xF0F1F2F3).u32(0).u32(0).u64(0x0102030405060708ull).u8(0).u8(0);
    for (const float v : {11.0f, 21.0f, 31.0f, 0.0f}) want.u32(state_report_bits(v));
    want.u8(1).u8(1).u32(0xE0E1E2E3).list({2, 9, 14});
    want.u8(1).u64(1).u8(0).u8(1).u64(3).u8(1).u64(4);
    // The second member of the choice goes out one higher than it is held, 28 as 29; the 17 and
    // the last 2 are written unchanged after the tag 2.
    want.list({2, 17, 29, 2});
    // The byte after the 339 selects the kind of target: 1 is followed by a 64-bit entity id, 0 by
    // a 32-bit player id, as the second half of this test shows.
    want.u8(1).u64(0x99).u16(339).u8(1).u64(0x55);
    EXPECT_EQ(state_report_body(r), want.bytes);

    r.target = ReportTarget{0x99, 1, PlayerId{0x66}};
    r.activity = {};
    r.map_point.reset();
    const Bytes body = state_report_body(r);
    // Only the last 17 bytes are compared: the empty activity as a single 0, then the target with
    // a player id. Clearing the map point shortens the part before them, so the slice is counted
    // from the end.
    WireBytes end;
    end.u8(0).u8(1).u64(0x99).u16(1).u8(0).u32(0x66);
    // Stepping back from the end of a shorter body, such as the empty one a refusal gives, would
    // be undefined behaviour.
    ASSERT_GE(body.size(), end.bytes.size());
    EXPECT_EQ(Bytes(body.end() - static_cast<std::ptrdiff_t>(end.bytes.size()), body.end()), end.bytes);
}

TEST(StateReport, FieldReportRules) {
    using R = requests::FieldStateReport;
    struct Case {
        const char* what;
        std::function<void(R&)> change;
        bool ok;
    };
    const Case cases[] = {
        {"surface x 48000", [](R& r) { r.position.x = 48000.0f; }, true},
        {"surface x 48000.5", [](R& r) { r.position.x = 48000.5f; }, false},
        {"surface first x negative", [](R& r) { r.position.x = -1.0f; }, false},
        {"surface second y negative", [](R& r) { r.second_position.y = -1.0f; }, false},
        {"dungeon x 60000", [](R& r) { r.location.scene = Dungeon{0, 0, 0}, r.position.x = 60000.0f; }, false},
        {"dungeon x 59999.996", [](R& r) { r.location.scene = Dungeon{0, 0, 0}, r.position.x = 59999.996f; }, true},
        {"dungeon second x negative", [](R& r) { r.location.scene = Dungeon{0, 0, 0}, r.second_position.x = -2.0f; }, false},
        {"dungeon room 15", [](R& r) { r.location.scene = Dungeon{0, 0, 15}; }, false},
        {"holy ground far", [](R& r) { r.location.scene = HolyGround{1}, r.position.x = -90000.0f; }, true},
        {"holy ground section 2", [](R& r) { r.location.scene = HolyGround{2}; }, false},
        {"second facing 3.1416", [](R& r) { r.second_facing = 3.1416f; }, false},
        {"sequence 0", [](R& r) { r.sequence = 0; }, false},
        {"target 339", [](R& r) { r.target = ReportTarget{1, 339, PlayerId{1}}; }, true},
        {"target 340", [](R& r) { r.target = ReportTarget{1, 340, PlayerId{1}}; }, false},
        {"target player 0", [](R& r) { r.target = ReportTarget{1, 2, PlayerId{0}}; }, false},
        {"target entity 0", [](R& r) { r.target = ReportTarget{1, 2, EntityId{0}}; }, false},
        {"id H 0", [](R& r) { r.id_h = 0; }, false},
        {"id I 0", [](R& r) { r.id_i = 0; }, true},
        {"id J 0", [](R& r) { r.id_j = 0; }, false},
        {"id K 0", [](R& r) { r.id_k = 0; }, false},
        {"map cell 39", [](R& r) { r.map_point = SurfaceCell{200, 39, 39}; }, true},
        {"map cell c 40", [](R& r) { r.map_point = SurfaceCell{0, 0, 40}; }, false},
        {"map room index 3", [](R& r) { r.map_point = DungeonRoomPlace{0, 3, 0, 0}; }, false},
        {"aim a 39 b 9", [](R& r) { r.activity = ActivityAim{0, 1, 39, 9, 2}; }, true},
        {"aim a 40", [](R& r) { r.activity = ActivityAim{0, 1, 40, 0, 2}; }, false},
        {"aim b 10", [](R& r) { r.activity = ActivityAim{0, 1, 0, 10, 2}; }, false},
        {"choice b 3", [](R& r) { r.activity = ActivityChoice{0, {}, 3}; }, false},
        {"choice c 29", [](R& r) { r.activity = ActivityChoice{0, 29, 0}; }, false},
        {"pick a 18", [](R& r) { r.activity = ActivityPick{18, {}}; }, false},
        {"pick c 28", [](R& r) { r.activity = ActivityPick{17, 28}; }, true},
    };
    for (const Case& c : cases) {
        auto report = state_report_field();
        c.change(report);
        const auto got = encode_account_request(report);
        EXPECT_EQ(got.has_value(), c.ok) << c.what;
        if (!c.ok && !got) {
            EXPECT_EQ(got.error(), MessageError::InvalidValue) << c.what;
        }
    }
}

// A refused write must leave the buffer as it was, even when earlier parts of the report have
// already been encoded.
TEST(StateReport, ARefusedReportWritesNothing) {
    auto field = state_report_field();
    field.request.kind = 4;
    field.target = ReportTarget{1, 340, PlayerId{1}};  // refused at the last stage
    auto town = state_report_town();
    town.item_use.form = 12;  // refused after the request is written
    // The buffer starts non-empty so that the test can tell restoring the old contents from simply
    // clearing the buffer.
    const Bytes before{1, 2, 3};
    Bytes out = before;
    EXPECT_FALSE(write_field_state_report(out, field));
    EXPECT_EQ(out, before);
    EXPECT_FALSE(write_town_state_report(out, town));
    EXPECT_EQ(out, before);
    // With just this value corrected the same report is accepted, which shows that the target
    // alone caused the refusal above.
    field.target->value = 339;
    ASSERT_TRUE(write_field_state_report(out, field));
    // A successful write appends, so the three earlier bytes must still lead the buffer.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), before);
}

TEST(StateReport, UiRequestEncodings) {
    // Sixteen different bytes, so a reordered or shortened identity cannot match.
    const Identity who{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    struct Case {
        const char* what;
        std::function<void(UiRequest&)> set;
        Bytes want;
    };
    // Builds an expected encoding from literal leading bytes plus a callback that adds the wider
    // integers, raw bytes or zero fill.
    const auto with = [](std::initializer_list<std::uint8_t> head, std::function<void(WireBytes&)> rest) {
        WireBytes w;
        w.list(head);
        rest(w);
        return w.bytes;
    };
    // The first byte is a wire tag unrelated in order to the kind: kind 4 gives 20 and kind 5
    // gives 21, but kind 6 gives 15. Fields a kind does not use are dropped, as with the value 9
    // under kind 1. Kind 7 is 26 bytes with or without a shortcut: 6 + 20 with an action, 3 + 23
    // when empty, where 255 takes the action's place. Its sub-value 14 is kept for an action
    // starting with 2 but written as 0 for one starting with 1.
    const Case cases[] = {
        {"none", [](UiRequest&) {}, {0}},
        {"kind 0", [who](UiRequest& r) { r.kind = 0, r.bytes = who; }, with({24}, [who](WireBytes& w) { w.raw(who); })},
        {"kind 1", [](UiRequest& r) { r.kind = 1, r.value = 9; }, {22}},
        {"kind 3", [](UiRequest& r) { r.kind = 3; }, {16}},
        {"kind 4", [](UiRequest& r) { r.kind = 4, r.area_server = 0x1234; }, {20, 0x12, 0x34}},
        {"kind 5", [](UiRequest& r) { r.kind = 5, r.area_server = 2, r.words = {3, 4, 5}, r.value = 6; },
         with({21, 0, 2}, [](WireBytes& w) { w.u32(3).u32(4).u32(5).u8(6); })},
        {"kind 6", [](UiRequest& r) { r.kind = 6, r.area_server = 2, r.words = {3, 4, 5}; },
         with({15, 0, 2}, [](WireBytes& w) { w.u32(3).u32(4).u32(5); })},
        {"kind 7 action", [](UiRequest& r) { r.kind = 7, r.value = 3, r.shortcut = ShortcutAction{2, 14, 0x0506}; },
         with({13, 3, 2, 14, 5, 6}, [](WireBytes& w) { w.fill(20, 0); })},
        {"kind 7 action without sub-value", [](UiRequest& r) { r.kind = 7, r.shortcut = ShortcutAction{1, 14, 1}; },
         with({13, 0, 1, 0, 0, 1}, [](WireBytes& w) { w.fill(20, 0); })},
        {"kind 7 empty", [](UiRequest& r) { r.kind = 7, r.value = 1; }, with({13, 1, 255}, [](WireBytes& w) { w.fill(23, 0); })},
        {"kind 8", [](UiRequest& r) { r.kind = 8, r.value = 4; }, {14, 4}},
        {"kind 9 channel 0", [](UiRequest& r) { r.kind = 9; }, with({17, 0}, [](WireBytes& w) { w.fill(40, 0); })},
        {"kind 9 tell", [who](UiRequest& r) { r.kind = 9, r.value = 3, r.bytes = who; },
         with({17, 3}, [who](WireBytes& w) { w.raw(who).fill(40, 0); })},
        {"kind 10", [](UiRequest& r) { r.kind = 10; }, with({10, 0}, [](WireBytes& w) { w.fill(60, 0); })},
        {"kind 12", [who](UiRequest& r) { r.kind = 12, r.bytes = who, r.value = 1; },
         with({2}, [who](WireBytes& w) { w.raw(who).u8(1); })},
        {"kind 16", [](UiRequest& r) { r.kind = 16, r.value = 2; }, {18, 2}},
        {"kind 17", [](UiRequest& r) { r.kind = 17; }, {6}},
        {"kind 20", [who](UiRequest& r) { r.kind = 20, r.bytes = who, r.value = 0; },
         with({23}, [who](WireBytes& w) { w.raw(who).u8(0); })},
        {"kind 21", [who](UiRequest& r) { r.kind = 21, r.bytes = who; }, with({9}, [who](WireBytes& w) { w.raw(who); })},
        {"kind 22", [](UiRequest& r) { r.kind = 22, r.area_server = 7; }, {11, 0, 7}},
        {"kind 23", [](UiRequest& r) { r.kind = 23, r.words = {1, 2, 3}; },
         with({12}, [](WireBytes& w) { w.u32(1).u32(2).u32(3); })},
        {"kind 2 form 1", [](UiRequest& r) { r.kind = 2, r.kind2.form = 1, r.kind2.first = 8, r.kind2.value = 9; },
         with({19, 1}, [](WireBytes& w) { w.u64(8).u8(9); })},
        {"kind 2 form 5", [](UiRequest& r) { r.kind = 2, r.kind2.form = 5, r.kind2.first = 8, r.kind2.second = 9; },
         with({19, 5}, [](WireBytes& w) { w.u64(8).u64(9); })},
        {"kind 2 form 2, two items then the end",
         [](UiRequest& r) {
             r.kind = 2, r.kind2.form = 2, r.kind2.first = 1, r.kind2.second = 2, r.kind2.word = 3;
             // Each set slot is written as a 1 byte, the item and its trailing number, so the
             // first becomes 1, 4, 5, 6, 7. The first unset slot writes a 0 and ends the list.
             r.kind2.slots = {UiItemSlot{{4, 0x0506}, 7}, UiItemSlot{{14, 1}, 2}, std::nullopt};
         },
         with({19, 2}, [](WireBytes& w) { w.u64(1).u64(2).u32(3).list({1, 4, 5, 6, 7, 1, 14, 0, 1, 2, 0}); })},
        {"kind 2 form 2, an unset first slot ends the payload after its 0 byte",
         [](UiRequest& r) {
             r.kind = 2, r.kind2.form = 2;
             // The item in the second slot is lost because writing stops at the first gap, so
             // slots have to be filled from the front.
             r.kind2.slots = {std::nullopt, UiItemSlot{{4, 0x0506}, 7}, std::nullopt};
         },
         with({19, 2}, [](WireBytes& w) { w.u64(0).u64(0).u32(0).u8(0); })},
        {"kind 2 form 2, three items",
         [](UiRequest& r) {
             r.kind = 2, r.kind2.form = 2;
             // With all three slots set there is no closing 0; the list ends by its full length.
             r.kind2.slots = {UiItemSlot{{1, 1}, 1}, UiItemSlot{{2, 2}, 2}, UiItemSlot{{3, 3}, 3}};
         },
         with({19, 2}, [](WireBytes& w) { w.u64(0).u64(0).u32(0).list({1, 1, 0, 1, 1, 1, 2, 0, 2, 2, 1, 3, 0, 3, 3}); })},
    };
    for (const Case& c : cases) {
        UiRequest request;
        c.set(request);
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(encode_ui_request(out, request)) << c.what;
        EXPECT_EQ(out, c.want) << c.what;
    }
    using Change = std::function<void(UiRequest&)>;
    // Kind 16 takes the value 2 and kind 9 the value 3 in the table above, so these two sit one
    // past an accepted value. The others are a form and a kind with no encoding.
    const Change bad_requests[] = {[](UiRequest& r) { r.kind = 16, r.value = 3; },
                                   [](UiRequest& r) { r.kind = 9, r.value = 4; },
                                   [](UiRequest& r) { r.kind = 2, r.kind2.form = 7; },
                                   [](UiRequest& r) { r.kind = 100; }};
    for (const auto& bad : bad_requests) {
        UiRequest request;
        bad(request);
        std::vector<std::uint8_t> out;
        const auto got = encode_ui_request(out, request);
        // Has to be an assert, since reading error() from a successful result is not allowed.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), MessageError::InvalidValue);
    }
}

TEST(StateReport, ItemUseEncodings) {
    struct Case {
        std::int32_t form;
        // Expected bytes after the tag and the eight-byte id, which each form in the table begins
        // with.
        Bytes want_after_id;
        std::uint8_t tag;
    };
    // Every field gets its own byte pattern, so a form that writes the wrong field or the wrong
    // order cannot match by chance.
    ItemUseRequest base;
    base.id = 0x0102030405060708ull;
    base.other = 0x1112131415161718ull;
    base.word = 0x21222324;
    base.bytes = {0xB0, 0xB1, 0xB2, 0xB3};
    base.value = 0x3132;
    const auto other = [] {
        WireBytes w;
        w.u64(0x1112131415161718ull);
        return w.bytes;
    }();
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Forms 0 and 1 share tag 3 and are told apart by the byte after 0xB0: 0 is followed by the
    // 32-bit word, 1 by the other id. In forms 3 to 6 the 16-bit value comes just before the last
    // byte, not after it. Form 6 writes 255 where its optional second byte is unset.
    const Case cases[] = {
        {0, {0xB0, 0, 0x21, 0x22, 0x23, 0x24}, 3},
        {1, cat({{0xB0, 1}, other}), 3},
        {2, cat({{0xB0}, other}), 10},
        {3, cat({other, {0xB0, 0xB1, 0xB2, 0x31, 0x32, 0xB3}}), 9},
        {4, {0xB0, 0xB1, 0x31, 0x32, 0xB2}, 8},
        {5, {0xB0, 0xB1, 0xB2, 0x31, 0x32, 0xB3}, 7},
        {6, {0xB0, 255, 0xB1, 0x31, 0x32, 0xB2}, 6},
        {7, {0xB0}, 5},
        {8, cat({{0xB0}, other}), 4},
        {9, {0xB0}, 1},
        {10, {0xB0}, 2},
    };
    for (const Case& c : cases) {
        auto use = base;
        use.form = c.form;
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(encode_item_use(out, use)) << c.form;
        WireBytes want;
        want.u8(c.tag).u64(base.id).raw(c.want_after_id);
        EXPECT_EQ(out, want.bytes) << "form " << c.form;
    }
    auto six = base;
    six.form = 6;
    six.second = 0x44;
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(encode_item_use(out, six));
    // Offset 10 follows one tag byte, eight id bytes and bytes[0]; it is the place that held 255
    // in the table.
    EXPECT_EQ(out[10], 0x44);
    out.clear();
    // A default request means no item use and is accepted as a single 0 byte, the same byte an
    // untouched town report carries.
    ASSERT_TRUE(encode_item_use(out, ItemUseRequest{}));
    EXPECT_EQ(out, Bytes{0});
}

}  // namespace
}  // namespace ostwend::protocol

/*
 * Checks the test support's server half of the account protocol in both directions. Reports go
 * from the client's encode_account_request to the support decoder, and responses go from the
 * support encoder to the client's decode_account_response. A round trip alone would miss a mistake
 * made the same way on both sides, so some messages are also compared with bytes put together
 * through WireBytes. The scripted server of the session tests relies on the same support
 * functions.
 */
#include "protocol/admission/request.hpp"
#include "protocol/admission/response.hpp"

#include "support/account_records.hpp"
#include "support/account_server_messages.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

namespace ostwend::protocol {
namespace {

using account_test::account_message;
using account_test::Bytes;
using account_test::WireBytes;

// Gives the bit pattern, so a float can be written through u32: 1.0f becomes 0x3F800000.
std::uint32_t server_messages_bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// A failed encode gives an empty vector. That cannot match an account_message result, which has at
// least its 17 header bytes, so the failure shows up in the caller's check.
Bytes server_messages_encoded(const AccountRequest& request) {
    const auto message = encode_account_request(request);
    if (!message) return {};
    return Bytes(message->bytes().begin(), message->bytes().end());
}

// Neighbouring fields mostly carry different values, so a swap shows up in the comparison. The
// wire code of a request is not its kind: kind 5 is written as 21 here, and kind 2 as 19 in the
// field report.
TEST(AccountServerReports, ReadsHandBuiltReports) {
    WireBytes town;
    town.u32(7).u32(3).u32(server_messages_bits(1.0f)).u32(server_messages_bits(2.0f)).u32(server_messages_bits(3.0f));
    town.u32(server_messages_bits(0.5f)).u32(0xA1A2A3A4).u32(0xB1B2B3B4);
    town.list({21, 0x00, 0x02}).u32(3).u32(4).u32(5).u8(6);       // request kind 5
    // Read in order: form 6, id 0x99, bytes[0] = 1, 255 for the absent second byte, bytes[1] = 2,
    // value 0x0102, bytes[2] = 3. bytes[3] is not sent and stays 0.
    town.u8(6).u64(0x99).list({1, 255, 2, 0x01, 0x02, 3});         // item use form 6 without a second byte
    town.u8(3).u16(4).u32(1).u32(14).u32(27);                      // transfer with its payload
    requests::TownStateReport want_town;
    want_town.player = 7, want_town.sequence = 3, want_town.position = {1.0f, 2.0f, 3.0f}, want_town.facing = 0.5f;
    want_town.echo_a = 0xA1A2A3A4, want_town.echo_b = 0xB1B2B3B4;
    want_town.request.kind = 5, want_town.request.area_server = 2, want_town.request.words = {3, 4, 5};
    want_town.request.value = 6;
    want_town.item_use.form = 6, want_town.item_use.id = 0x99, want_town.item_use.bytes = {1, 2, 3, 0};
    want_town.item_use.value = 0x0102;
    want_town.transfer = TransferWithPayload{4, {1, 14, 27}};
    const auto town_read = support::decode_state_report_message(account_message(9, town.bytes));
    ASSERT_TRUE(town_read);
    EXPECT_EQ(std::get<requests::TownStateReport>(*town_read), want_town);

    WireBytes field;
    field.u32(0xC0C1C2C3).list({1, 2, 9, 14}).u32(5).u32(9);
    field.u32(server_messages_bits(10.0f)).u32(server_messages_bits(20.0f)).u32(server_messages_bits(30.0f));
    // The third u8 is a 1 that says value_f follows; 0xF0 is its value.
    field.u32(server_messages_bits(-1.0f)).u8(4).u8(5).u8(1).u32(0xF0).u32(11).u32(12).u64(13);
    field.list({19, 2}).u64(8).u64(9).u32(10).list({1, 3, 0x00, 0x07, 4, 0});  // kind 2 form 2, one slot
    field.u8(0);                                                                  // no item use
    field.u32(server_messages_bits(11.0f)).u32(server_messages_bits(21.0f)).u32(server_messages_bits(31.0f));
    field.u32(server_messages_bits(0.25f));
    field.u8(1).u8(1).u32(5).list({2, 9, 14});  // map point in a room
    // Four optional ids in the order h, i, j, k. A 1 goes before a present id and an absent one is
    // a single 0, so i and k take one byte each.
    field.u8(1).u64(21).u8(0).u8(1).u64(23).u8(0);
    field.list({2, 17, 0, 2});                  // choice without c
    field.u8(1).u64(31).u16(339).u8(1).u64(32);  // target on an entity
    requests::FieldStateReport want_field;
    want_field.value_c = 0xC0C1C2C3, want_field.location = {Dungeon{2, 9, 14}, 5}, want_field.sequence = 9;
    want_field.position = {10.0f, 20.0f, 30.0f}, want_field.facing = -1.0f;
    want_field.byte_d = 4, want_field.byte_e = 5, want_field.value_f = 0xF0;
    want_field.echo_a = 11, want_field.echo_b = 12, want_field.value_g = 13;
    want_field.request.kind = 2, want_field.request.kind2.form = 2;
    want_field.request.kind2.first = 8, want_field.request.kind2.second = 9, want_field.request.kind2.word = 10;
    want_field.request.kind2.slots[0] = UiItemSlot{{3, 7}, 4};
    want_field.second_position = {11.0f, 21.0f, 31.0f}, want_field.second_facing = 0.25f;
    want_field.map_point = DungeonRoomPlace{5, 2, 9, 14};
    want_field.id_h = 21, want_field.id_j = 23;
    want_field.activity = ActivityChoice{17, std::nullopt, 2};
    want_field.target = ReportTarget{31, 339, EntityId{32}};
    const auto field_read = support::decode_state_report_message(account_message(11, field.bytes));
    ASSERT_TRUE(field_read);
    EXPECT_EQ(std::get<requests::FieldStateReport>(*field_read), want_field);
    // The client's own writer gives the same bytes.
    EXPECT_EQ(server_messages_encoded(want_field), account_message(11, field.bytes));

    // Each variant changes one thing in a message that decodes: a byte too many, a byte too few,
    // kind 10 in place of 9 at index 6, and one character of the release text, which starts at
    // index 8. The decoder must use up the body exactly and check the header as well.
    Bytes longer = account_message(9, town.bytes);
    longer.push_back(0);
    Bytes shorter = account_message(9, town.bytes);
    shorter.pop_back();
    Bytes other_kind = account_message(9, town.bytes);
    other_kind[6] = 10;
    Bytes other_release = account_message(9, town.bytes);
    other_release[9] = 'w';
    for (const Bytes& broken : {longer, shorter, other_kind, other_release})
        EXPECT_FALSE(support::decode_state_report_message(broken));
}

// Each case starts from the same base report, changes one part, and must come back equal after
// encode and decode. Fields that the chosen form does not carry have to stay at their defaults,
// because a value that is not sent cannot come back and would break the comparison.
TEST(AccountServerReports, ReadsBackEveryFormTheClientWrites) {
    const Identity who{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    using TownChange = std::function<void(requests::TownStateReport&)>;
    using FieldChange = std::function<void(requests::FieldStateReport&)>;
    // Lifts a change of a UiRequest to a change of the whole town report. set is copied into the
    // returned function, which runs long after this call has returned.
    const auto ui = [](std::function<void(UiRequest&)> set) {
        return TownChange([set](requests::TownStateReport& r) { set(r.request); });
    };
    // Fills the fields that belong to a form. Form 4, for example, gets value 8 and the bytes {1,
    // 2, 3, 0} but neither word nor other; form 8 gets other 7 and one byte. Forms 3 and 5 keep
    // the four bytes set first. second is ignored outside form 6.
    const auto use = [](std::int32_t form, std::optional<std::uint8_t> second = std::nullopt) {
        return TownChange([form, second](requests::TownStateReport& r) {
            r.item_use = {.form = form, .id = 5, .bytes = {1, 2, 3, 4}};
            if (form == 0) r.item_use.word = 6;
            if (form == 1 || form == 2 || form == 3 || form == 8) r.item_use.other = 7;
            if (form >= 3 && form <= 6) r.item_use.value = 8;
            if (form == 6) r.item_use.second = second;
            if (form == 2 || form == 8) r.item_use.bytes = {1, 0, 0, 0};
            if (form == 4) r.item_use.bytes = {1, 2, 3, 0};
            if (form == 6) r.item_use.bytes = {1, 2, 3, 0};
            if (form == 7 || form == 9 || form == 10 || form <= 1) r.item_use.bytes = {1, 0, 0, 0};
        });
    };
    // These 23 cases have the indices 0 to 22 in failure messages. The lambdas that use who hold
    // it by reference, so who must outlive the calls.
    std::vector<TownChange> towns{
        ui([](UiRequest&) {}),
        ui([&](UiRequest& r) { r.kind = 0, r.bytes = who; }),
        ui([](UiRequest& r) { r.kind = 1; }),
        ui([](UiRequest& r) { r.kind = 4, r.area_server = 0x1234; }),
        ui([](UiRequest& r) { r.kind = 6, r.area_server = 2, r.words = {3, 4, 5}; }),
        ui([](UiRequest& r) { r.kind = 7, r.value = 3, r.shortcut = ShortcutAction{2, 14, 0x0506}; }),
        ui([](UiRequest& r) { r.kind = 7, r.value = 3, r.shortcut = ShortcutLabel{support::shortcut_text_of("Go")}; }),
        ui([](UiRequest& r) { r.kind = 7, r.value = 1; }),
        ui([](UiRequest& r) { r.kind = 8, r.value = 4; }),
        ui([](UiRequest& r) { r.kind = 9, r.value = 1, r.chat = support::chat_text_of("Hi all"); }),
        ui([&](UiRequest& r) { r.kind = 9, r.value = 3, r.bytes = who, r.chat = support::chat_text_of("Psst"); }),
        ui([](UiRequest& r) { r.kind = 10, r.card = support::card_description_of("Card"); }),
        ui([&](UiRequest& r) { r.kind = 13, r.bytes = who, r.value = 1; }),
        ui([](UiRequest& r) { r.kind = 16, r.value = 2; }),
        ui([](UiRequest& r) { r.kind = 22, r.area_server = 7; }),
        ui([](UiRequest& r) { r.kind = 23, r.words = {1, 2, 3}; }),
        ui([&](UiRequest& r) { r.kind = 2, r.kind2.form = 0, r.kind2.bytes = who; }),
        ui([](UiRequest& r) { r.kind = 2, r.kind2.form = 1, r.kind2.first = 8, r.kind2.value = 9; }),
        ui([](UiRequest& r) {
            // The slots go from plain values to the large 0xFFFF and 255, and on to an all-zero
            // slot, which must still come back as given.
            r.kind = 2, r.kind2.form = 2, r.kind2.first = 1, r.kind2.second = 2, r.kind2.word = 3;
            r.kind2.slots = {UiItemSlot{{1, 2}, 3}, UiItemSlot{{14, 0xFFFF}, 255}, UiItemSlot{{0, 0}, 0}};
        }),
        ui([](UiRequest& r) { r.kind = 2, r.kind2.form = 3, r.kind2.first = 8, r.kind2.second = 9; }),
        ui([](UiRequest& r) { r.kind = 2, r.kind2.form = 6, r.kind2.first = 8; }),
        [](requests::TownStateReport& r) { r.transfer = TransferToServer{6}; },
        [](requests::TownStateReport& r) { r.transfer = TransferReturn{}; },
    };
    // Form n becomes case 23 + n, and the extra form 6 without its second byte is case 34.
    for (std::int32_t form = 0; form <= 10; ++form) towns.push_back(use(form, 9));
    towns.push_back(use(6));
    for (std::size_t i = 0; i < towns.size(); ++i) {
        // A fresh report per round, so nothing set by an earlier change leaks into the next case.
        requests::TownStateReport report{.player = 7, .sequence = 3, .position = {1.0f, 2.0f, 3.0f}, .facing = 0.5f,
                                         .echo_a = 10, .echo_b = 11};
        towns[i](report);
        const auto read = support::decode_state_report_message(server_messages_encoded(report));
        ASSERT_TRUE(read) << "town case " << i;
        EXPECT_EQ(std::get<requests::TownStateReport>(*read), report) << "town case " << i;
    }
    // id_i = 0 is a present id with the value zero, which must not read back as absent.
    // ActivityChoice has its middle value here, while the hand-built report leaves it out.
    const FieldChange fields[] = {
        [](requests::FieldStateReport&) {},
        [](requests::FieldStateReport& r) { r.map_point = SurfaceCell{3, 39, 0}, r.value_f = 1; },
        [](requests::FieldStateReport& r) { r.id_h = 1, r.id_i = 0, r.id_j = 3, r.id_k = 4; },
        [](requests::FieldStateReport& r) { r.activity = ActivityTap{5}; },
        [](requests::FieldStateReport& r) { r.activity = ActivityStop{}; },
        [](requests::FieldStateReport& r) { r.activity = ActivityAim{1, 2, 39, 9, 0xFFFF}; },
        [](requests::FieldStateReport& r) { r.activity = ActivityChoice{17, 28, 2}; },
        [](requests::FieldStateReport& r) { r.activity = ActivityPick{0, 0}; },
        [](requests::FieldStateReport& r) { r.target = ReportTarget{1, 0, PlayerId{9}}; },
        [](requests::FieldStateReport& r) { r.request.kind = 17, r.item_use = {.form = 9, .id = 3}; },
    };
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        requests::FieldStateReport report{.location = {Surface{}, 5}, .sequence = 9, .position = {10.0f, 20.0f, 0.0f},
                                          .second_position = {11.0f, 21.0f, 0.0f}};
        fields[i](report);
        const auto read = support::decode_state_report_message(server_messages_encoded(report));
        ASSERT_TRUE(read) << "field case " << i;
        EXPECT_EQ(std::get<requests::FieldStateReport>(*read), report) << "field case " << i;
    }
}

// Works backwards: the client decodes the hand-built reply, and the support encoder must turn the
// decoded values into the same bytes. A RetainedField with no entry is kind 140 with the one-byte
// body 0, and ServerStatus, which is not an area response, gives no message.
TEST(AccountServerResponses, IdentityReplyMatchesHandBuiltBytes) {
    WireBytes body;
    body.raw(account_test::character_entry_bytes()).u64(5).fill(32, 0x21).u16(2);
    const Bytes hand_built = account_test::identity_reply_bytes(131, body.bytes);
    const auto reply = decode_identity_reply(hand_built);
    ASSERT_TRUE(reply);
    const auto& retained = std::get<identity::RetainedCharacter>(reply->body);
    EXPECT_EQ(support::encode_retained_identity_reply(reply->account_id, reply->nonce, retained), hand_built);
    EXPECT_EQ(support::encode_area_response_message(responses::RetainedField{}), account_message(140, {0}));
    EXPECT_FALSE(support::encode_area_response_message(responses::ServerStatus{}));
}

TEST(AccountServerResponses, EveryKindDecodesToWhatWasEncoded) {
    responses::RetainedFieldEntry entry;
    {
        WireBytes body;
        body.raw(account_test::character_entry_bytes()).u64(5).fill(32, 0x21).u16(2);
        entry.reply = *decode_identity_reply(account_test::identity_reply_bytes(131, body.bytes));
        const auto& character = std::get<identity::RetainedCharacter>(entry.reply.body).character;
        entry.area = support::sample_generated_area(Surface{});
        // The random record and holdings are brought into line with the reply: both take its
        // identity, and the record is placed on the surface like the area made above.
        entry.record = support::random_character_record(7);
        entry.record.location = {Surface{}, 5};
        entry.record.identity = character.identity;
        entry.record.pose.x = 100.0f;
        entry.record.activity.reset();
        entry.holdings = support::random_holdings(4);
        entry.holdings.identity = character.identity;
        entry.description = support::card_description_of("Back");
        entry.flag_b = true;
    }
    const AccountResponse cases[] = {
        support::sample_root_town_admission(2),
        support::sample_town_state(3, 4),
        support::sample_generated_field_admission(Dungeon{}),
        support::sample_field_state(5, {Dungeon{1, 2, 3}, 9}, 3, 5),
        responses::RetainedField{entry},
        responses::RetainedField{},
    };
    for (const auto& response : cases) {
        const auto message = support::encode_area_response_message(response);
        ASSERT_TRUE(message);
        const auto decoded = decode_account_response(*message);
        // The unary + promotes the kind to int, so a byte-sized kind prints as digits and not as a
        // character.
        ASSERT_TRUE(decoded) << message_error_name(decoded.error()) << " for kind " << +account_response_kind(response);
        EXPECT_EQ(*decoded, response) << "kind " << +account_response_kind(response);
    }
}

// A page holds at most 32 players: 70 gives 32 + 32 + 6, and 33 puts one player on a second page.
// No players still gives one page, empty, with both the first and the last flag set.
TEST(AccountServerResponses, TownSnapshotPages) {
    const struct {
        std::size_t players;
        std::vector<std::size_t> pages;
    } cases[] = {{0, {0}}, {1, {1}}, {32, {32}}, {33, {32, 1}}, {70, {32, 32, 6}}};
    for (const auto& c : cases) {
        const auto pages = support::town_snapshot_pages(4, c.players, 900, 0xE0);
        ASSERT_EQ(pages.size(), c.pages.size()) << c.players << " players";
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].players.size(), c.pages[i]) << c.players << " players, page " << i;
            EXPECT_EQ(pages[i].page.first_page, i == 0) << c.players << " players, page " << i;
            EXPECT_EQ(pages[i].page.last_page, i + 1 == pages.size()) << c.players << " players, page " << i;
            EXPECT_EQ(pages[i].page.snapshot_tick, 900u);
            // Each page must also decode by itself, since it travels as its own message.
            EXPECT_TRUE(decode_account_response(*support::encode_area_response_message(pages[i])));
        }
    }
}

}  // namespace
}  // namespace ostwend::protocol

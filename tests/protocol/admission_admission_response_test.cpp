/*
 * Checks how account responses of kinds 133, 136, 137, 138 and 140 are decoded: a good body must
 * come back unchanged and a broken one must give the expected error. Bodies start as encoded
 * sample values, changed either before encoding, through a lambda on the value, or after it, by
 * patching or cutting bytes. They then go through account_message and decode_account_response, and
 * the case tables compare a short outcome string. The generated area record is also decoded alone
 * through a BodyReader. Some cut bodies carry a bad value too, so their error shows when a rule is
 * tested.
 */
#include "protocol/admission/response.hpp"

#include "support/account_records.hpp"

#include "account_bytes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ostwend::protocol {
namespace {

using account_test::account_message;
using account_test::Bytes;

// Folds a decode result into one string so that a table row can state success and failure alike:
// the error's name, or "ok " and the kind, such as "ok 133". The kind is taken from the decoded
// value and not from the message, so a row also fails if the body became another response.
std::string admission_response_outcome(const Bytes& message) {
    const auto response = decode_account_response(message);
    if (!response) return std::string(message_error_name(response.error()));
    return "ok " + std::to_string(account_response_kind(*response));
}

TEST(RootTownAdmissionDecoding, KeepsEveryValue) {
    for (std::uint32_t seed = 0; seed < 4; ++seed) {
        const auto admission = support::sample_root_town_admission(seed);
        const auto response = decode_account_response(
            account_message(133, support::encode_root_town_admission_body(admission)));
        ASSERT_TRUE(response) << message_error_name(response.error());
        // get_if wants a pointer to the variant inside the result, hence &*, and gives null when
        // another response type is held. The assertion below stops the test before that null is
        // dereferenced.
        const auto* decoded = std::get_if<responses::RootTownAdmission>(&*response);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(*decoded, admission);
        EXPECT_EQ(account_response_kind(*response), 133);
    }
}

// The three cut rows with a bad value pin the order of reading and testing. Each holds a value
// that is refused in a full body, yet Truncated is expected, because the decoder reads to the end
// of that part before it tests the value. Testing sooner would turn them into InvalidValue.
TEST(RootTownAdmissionDecoding, RulesAndTheirOrder) {
    using Admission = responses::RootTownAdmission;
    // Some rows lean on the numbers of this sample. The sp rows set sp alone and expect 4 to pass
    // and 5 to fail, which holds only while seed 1 gives an sp_max of 4.
    const Admission base = support::sample_root_town_admission(1);
    const Bytes body = support::encode_root_town_admission_body(base);
    const auto encoded = [](const std::function<void(Admission&)>& change) {
        Admission a = support::sample_root_town_admission(1);
        change(a);
        return support::encode_root_town_admission_body(a);
    };
    // Takes the bytes by value, because body is used again by later rows.
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // The points end at byte 51, after a head of 22 bytes, 21 bytes of pose and 8 bytes of points.
    // Cutting at points_end - 1 = 50 loses the last byte of the points, and points_end + 53 = 104
    // falls inside the sheet. If the layout changes, these sums must follow, or the cut rows no
    // longer test the order.
    constexpr std::size_t points_end = 22 + 21 + 8;
    const struct {
        const char* name;
        Bytes body;
        std::string_view result;
    } cases[] = {
        {"valid", body, "ok 133"},
        {"head of 21 bytes", cut(body, 21), "Truncated"},
        {"head of 21 bytes with player 0", cut(encoded([](Admission& a) { a.player = 0; }), 21), "Truncated"},
        {"player 0 is tested after the points are read",
         cut(encoded([](Admission& a) { a.player = 0; }), points_end - 1), "Truncated"},
        {"player 0", encoded([](Admission& a) { a.player = 0; }), "InvalidValue"},
        {"pose mode 3", [&] {
             Bytes b = body;
             // The mode is 16 bytes into the pose, which starts behind the 22-byte head, so it is
             // at offset 38.
             b[22 + 16] = 3;
             return b;
         }(), "InvalidValue"},
        {"hp above hp_max", encoded([](Admission& a) { a.hp = 10, a.hp_max = 9; }), "InvalidValue"},
        {"hp_max 0", encoded([](Admission& a) { a.hp = 0, a.hp_max = 0; }), "InvalidValue"},
        {"hp -1", encoded([](Admission& a) { a.hp = -1; }), "InvalidValue"},
        {"sp_max 0", encoded([](Admission& a) { a.sp = 0, a.sp_max = 0; }), "InvalidValue"},
        {"sp above sp_max", encoded([](Admission& a) { a.sp = 5; }), "InvalidValue"},
        {"sp at sp_max", encoded([](Admission& a) { a.sp = 4; }), "ok 133"},
        {"sheet word 0", encoded([](Admission& a) { a.sheet.sheet_word = 0; }), "InvalidValue"},
        {"sheet word 0 is tested after the sheet is read",
         cut(encoded([](Admission& a) { a.sheet.sheet_word = 0; }), points_end + 53), "Truncated"},
        {"sheet word -1", encoded([](Admission& a) { a.sheet.sheet_word = -1; }), "InvalidValue"},
        {"holdings of another character", encoded([](Admission& a) { a.holdings.identity[15] ^= 1; }),
         "InvalidValue"},
        {"card text of 61", [&] {
             Bytes b = body;
             // The length byte of the card text is 61 bytes from the end, in front of 60 bytes of
             // text, so a length of 61 is one more than the field holds.
             b[b.size() - 61] = 61;
             return b;
         }(), "InvalidText"},
        {"card text without its last byte", cut(body, body.size() - 1), "Truncated"},
        {"a byte after the card text", [&] {
             Bytes b = body;
             // The body is complete before this byte, so the error can only come from the check
             // that the whole body was used.
             b.push_back(0);
             return b;
         }(), "TrailingData"},
    };
    // Rows fail on this same line, so the name is what tells them apart in the test output.
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(133, c.body)), c.result) << c.name;
}

// Row names count parameters from one and the code from zero: "second parameters 4" is
// area_params_b[3]. Holy ground has rules of its own on top, so town 2 is refused there although
// the surface accepts town 5.
TEST(GeneratedAreaRules, TestedOnTheWholeRecord) {
    const GeneratedArea surface = support::sample_generated_area(Surface{});
    const GeneratedArea holy = support::sample_generated_area(HolyGround{});
    const struct {
        const char* name;
        GeneratedArea base;
        std::function<void(GeneratedArea&)> change;
        bool valid;
    } cases[] = {
        {"surface", surface, [](GeneratedArea&) {}, true},
        {"holy ground", holy, [](GeneratedArea&) {}, true},
        {"town 5", surface, [](GeneratedArea& a) { a.town = 5; }, true},
        {"town 6", surface, [](GeneratedArea& a) { a.town = 6; }, false},
        {"town 0", surface, [](GeneratedArea& a) { a.town = 0; }, false},
        {"area value 0", surface, [](GeneratedArea& a) { a.area_value = 0; }, false},
        {"holy ground with word ids 1, 14, 28", holy, [](GeneratedArea& a) { a.word_ids[2] = 28; }, false},
        {"holy ground in town 2", holy, [](GeneratedArea& a) { a.town = 2; }, false},
        {"holy ground with area value 5", holy, [](GeneratedArea& a) { a.area_value = 5; }, false},
        {"mark 1", surface, [](GeneratedArea& a) { a.area_params[13] = 1; }, false},
        {"second parameters 4 of 12", surface, [](GeneratedArea& a) { a.area_params_b[3] = 12; }, false},
        {"second parameters 5 not parameter 7", surface, [](GeneratedArea& a) { a.area_params_b[4] += 1; }, false},
        {"second parameters 6 of 3", surface, [](GeneratedArea& a) { a.area_params_b[5] = 3; }, false},
        {"holy ground, second parameters 6 of 3", holy, [](GeneratedArea& a) { a.area_params_b[5] = 3; }, false},
    };
    for (const auto& c : cases) {
        // The cases are const, so the change works on a copy. The same copy is what the decoded
        // record is compared with.
        GeneratedArea area = c.base;
        c.change(area);
        const Bytes bytes = support::encode_generated_area_record(area);
        BodyReader reader(bytes, 0);
        const auto decoded = decode_generated_area(reader);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.name;
        if (decoded) {
            EXPECT_EQ(*decoded, area) << c.name;
            // Other parts follow the area record in a message body, so a good decode must stop
            // exactly at the record's end.
            EXPECT_TRUE(reader.at_end()) << c.name;
        } else {
            EXPECT_EQ(decoded.error(), MessageError::InvalidValue) << c.name;
        }
    }
    // The rules wait for the last byte.
    Bytes short_town = support::encode_generated_area_record([&] {
        GeneratedArea a = surface;
        a.town = 6;
        return a;
    }());
    // Town 6 gives InvalidValue in the complete record, as the table shows. With one byte gone the
    // answer must be Truncated, so the town is not tested while the record is still being read.
    short_town.pop_back();
    BodyReader reader(short_town, 0);
    EXPECT_EQ(decode_generated_area(reader).error(), MessageError::Truncated);
}

TEST(GeneratedAreaRules, SceneFollowsTypeAndMark) {
    EXPECT_EQ(generated_area_scene(support::sample_generated_area(Surface{})), AreaScene{Surface{}});
    // The inner parentheses are needed because the macro splits its arguments at commas, and
    // braces do not protect the ones in Dungeon{0, 0, 0}.
    EXPECT_EQ(generated_area_scene(support::sample_generated_area(Dungeon{})), AreaScene{(Dungeon{0, 0, 0})});
    // Carries both signs at once: the mark of the holy ground sample and the dungeon type set
    // below. The mark wins, so looking at the type first would give the wrong scene.
    GeneratedArea holy_dungeon_type = support::sample_generated_area(HolyGround{});
    holy_dungeon_type.area_params[4] = GENERATED_AREA_DUNGEON_TYPE;
    EXPECT_EQ(generated_area_scene(holy_dungeon_type), AreaScene{HolyGround{0}});
}

TEST(GeneratedFieldAdmissionDecoding, KeepsEveryValueInEachScene) {
    // The dungeon sample carries a room and the other two do not, so both forms of the optional
    // part are covered.
    for (const AreaScene& scene : {AreaScene{Surface{}}, AreaScene{HolyGround{}}, AreaScene{Dungeon{}}}) {
        const auto admission = support::sample_generated_field_admission(scene);
        const auto response =
            decode_account_response(account_message(137, support::encode_generated_field_admission_body(admission)));
        ASSERT_TRUE(response) << message_error_name(response.error()) << " in scene " << scene.index();
        const auto* decoded = std::get_if<responses::GeneratedFieldAdmission>(&*response);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(*decoded, admission);
    }
}

// A room must be present exactly when the area's scene is a dungeon, and its place must agree with
// that scene. The area gives Dungeon{0, 0, 0}, so a room with index 1 or floor 1 is refused, and
// so is one of epoch 1.
TEST(GeneratedFieldAdmissionDecoding, AdmissionRuleTiesAreaAndRoom) {
    using Admission = responses::GeneratedFieldAdmission;
    const auto dungeon = [](const std::function<void(Admission&)>& change) {
        Admission a = support::sample_generated_field_admission(Dungeon{});
        change(a);
        return support::encode_generated_field_admission_body(a);
    };
    const auto surface = [](const std::function<void(Admission&)>& change) {
        Admission a = support::sample_generated_field_admission(Surface{});
        change(a);
        return support::encode_generated_field_admission_body(a);
    };
    // Relies on an area record having the same encoded size whatever its values, so that a default
    // one gives the offset of the room tag. Counted from there, 0 is the tag, 1 and 2 are the room
    // length with the high byte first, and 3 is the first byte of the room.
    const std::size_t room_at = support::encode_generated_area_record(GeneratedArea{}).size();
    const auto patched = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = dungeon([](Admission&) {});
        // Overwrites in place and keeps the body's size. For example, {0x02, 0x01} at offset 1
        // claims a room of 2 * 256 + 1 = 513 bytes without adding any.
        std::ranges::copy(bytes, b.begin() + static_cast<std::ptrdiff_t>(room_at + offset));
        return b;
    };
    const struct {
        const char* name;
        Bytes body;
        std::string_view result;
    } cases[] = {
        {"dungeon type without a room", dungeon([](Admission& a) { a.room.reset(); }), "InvalidValue"},
        {"room with type 3", dungeon([](Admission& a) { a.area.area_params[4] = 3; }), "InvalidValue"},
        {"room for dungeon index 1",
         dungeon([](Admission& a) { a.room->location.scene = Dungeon{1, 0, 0}; }), "InvalidValue"},
        {"room on floor 1", dungeon([](Admission& a) { a.room->location.scene = Dungeon{0, 1, 0}; }),
         "InvalidValue"},
        {"room of epoch 1", dungeon([](Admission& a) { a.room->location.epoch = 1; }), "InvalidValue"},
        {"room in the holy ground", [] {
             Admission a = support::sample_generated_field_admission(HolyGround{});
             // The type now says dungeon, but the mark still makes the scene holy ground, so the
             // room does not belong. The next row has the same area without a room and passes.
             a.area.area_params[4] = GENERATED_AREA_DUNGEON_TYPE;
             a.room = support::sample_generated_field_admission(Dungeon{}).room;
             return support::encode_generated_field_admission_body(a);
         }(), "InvalidValue"},
        {"holy ground of dungeon type without a room", [] {
             Admission a = support::sample_generated_field_admission(HolyGround{});
             a.area.area_params[4] = GENERATED_AREA_DUNGEON_TYPE;
             return support::encode_generated_field_admission_body(a);
         }(), "ok 137"},
        {"room tag 2", patched(0, {2}), "InvalidValue"},
        {"room length 513", patched(1, {0x02, 0x01}), "Oversized"},
        {"room length past the end", [&] {
             Bytes b = support::encode_generated_area_record(support::sample_generated_area(Dungeon{}));
             // Tag 1 and length 0x0100 = 256, with only 10 bytes behind them. Unlike 513 this
             // length is accepted, so the missing bytes are what gets reported.
             b.insert(b.end(), {1, 0x01, 0x00});
             b.insert(b.end(), 10, 1);
             return b;
         }(), "Truncated"},
        {"room not a dungeon", patched(3, {0}), "InvalidValue"},
        {"town 6 before the room", dungeon([](Admission& a) { a.area.town = 6; }), "InvalidValue"},
        {"dungeon actor place on the surface",
         surface([](Admission& a) { a.actors = {support::sample_field_actor(Dungeon{0, 0, 0}, 2)}; }),
         "InvalidValue"},
        {"flag 2", [&] {
             Bytes b = surface([](Admission&) {});
             // The flag ends the body, so back() finds it without the sizes of the parts before
             // it. A 2 is refused and not read as true.
             b.back() = 2;
             return b;
         }(), "InvalidValue"},
        {"empty body", {}, "Truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(137, c.body)), c.result) << c.name;
}

}  // namespace
}  // namespace ostwend::protocol

namespace ostwend::protocol {
namespace {

// Inputs for one retained field body. The defaults together decode as "ok 140", so a row sets only
// what it tests. Some fields must change together: area_scene and location need the same kind of
// scene, and a dungeon location needs a room at that very location.
struct RetainedFieldParts {
    std::uint8_t identity_kind = 131;
    std::uint64_t identity_value = 5;
    AreaScene area_scene = Surface{};
    AreaLocation location{Surface{}, 5};
    float x = 100.0f;
    std::optional<DungeonRoomAdmission> room;
    // Last byte of the identity in the holdings. 0x11 matches the character, and 0x12 makes them
    // the holdings of another one.
    std::uint8_t holdings_last = 0x11;
    std::int16_t sheet_word = 2;
};

// The entry of the character_entry_bytes character (identity sixteen 0x11 bytes).
Bytes retained_field_test_body(const RetainedFieldParts& p) {
    using account_test::WireBytes;
    Identity character{};
    // Must equal the identity inside character_entry_bytes, because the record and the holdings
    // written below have to belong to the character in the reply.
    character.fill(0x11);
    WireBytes reply_body;
    // Behind the character entry come the 8-byte identity value, 32 bytes of 0x21 and the slot, 2,
    // which KeepsTheEntry reads back.
    reply_body.raw(account_test::character_entry_bytes()).u64(p.identity_value).fill(32, 0x21).u16(2);
    // Other kinds end after the identity value, so the last 32 + 2 = 34 bytes go. This keeps a
    // reply of kind 130 decodable, and its row gets InvalidValue for the kind instead of Identity
    // for a broken reply.
    if (p.identity_kind != 131) reply_body.bytes.resize(reply_body.bytes.size() - 34);
    const Bytes reply = account_test::identity_reply_bytes(p.identity_kind, reply_body.bytes);
    CharacterRecord record = support::random_character_record(7);
    // Random values must not decide a row, so the ones that the rules look at are set over them.
    record.location = p.location;
    record.identity = character;
    record.pose.x = p.x;
    record.activity.reset();
    CharacterSheet sheet;
    sheet.sheet_word = p.sheet_word;
    Holdings holdings = support::random_holdings(4);
    holdings.identity = character;
    // Has to follow the copy of the whole identity, which would otherwise overwrite this byte.
    holdings.identity[15] = p.holdings_last;
    WireBytes w;
    // Tag 1 says that an entry is present, and the reply stands behind its 16-bit length. The
    // writes from here on follow the order in which the decoder reads.
    w.u8(1).u16(static_cast<std::uint16_t>(reply.size())).raw(reply);
    w.raw(support::encode_generated_area_record(support::sample_generated_area(p.area_scene)));
    w.raw(support::encode_optional_room_admission(p.room));
    w.raw(support::encode_character_record_bytes(record));
    w.raw(support::encode_character_sheet_record(sheet));
    w.raw(support::encode_holdings_record(holdings));
    w.raw(support::encode_card_text_record(support::card_description_of("Back")));
    // Two flags end the body. The second is flag_b, and it is the byte that goes missing in the
    // row about the order of the sheet word rule.
    w.u8(0).u8(1);
    return w.bytes;
}

DungeonRoomAdmission retained_field_test_room(const AreaLocation& location) {
    DungeonRoomAdmission room = support::random_room_admission(11);
    // The caller picks the location, so a room can match the record or miss it by one step, such
    // as epoch 10 against 9.
    room.location = location;
    room.boss_arena.reset();
    room.arrival.reset();
    return room;
}

TEST(RetainedFieldDecoding, NoneIsOneByte) {
    // Tag 0 means no retained field and is the whole body, which is why a second zero below counts
    // as trailing data.
    const auto response = decode_account_response(account_message(140, {0}));
    ASSERT_TRUE(response);
    EXPECT_EQ(std::get<responses::RetainedField>(*response), responses::RetainedField{});
    EXPECT_EQ(admission_response_outcome(account_message(140, {2})), "InvalidValue");
    EXPECT_EQ(admission_response_outcome(account_message(140, {0, 0})), "TrailingData");
}

TEST(RetainedFieldDecoding, KeepsTheEntry) {
    const auto response = decode_account_response(account_message(140, retained_field_test_body({})));
    ASSERT_TRUE(response) << message_error_name(response.error());
    const auto& field = std::get<responses::RetainedField>(*response).field;
    ASSERT_TRUE(field);
    EXPECT_EQ(std::get<identity::RetainedCharacter>(field->reply.body).slot, 2);
    EXPECT_EQ(field->record.location, (AreaLocation{Surface{}, 5}));
    EXPECT_EQ(field->sheet.sheet_word, 2);
    EXPECT_TRUE(field->flag_b);
    EXPECT_EQ(card_description_as_str(field->description), "Back");
}

// Area and record must agree in the kind of scene but not in its details: an area that gives
// HolyGround{0} accepts a record in section 1, and a dungeon area accepts one in Dungeon{1, 2, 3}.
// Room and record must match down to the epoch. On the surface x may be 48000.0, while 48000.5,
// which a float holds exactly, is too far.
TEST(RetainedFieldDecoding, RulesTieThePartsTogether) {
    const AreaLocation dungeon{Dungeon{1, 2, 3}, 9};
    const auto with = [](const std::function<void(RetainedFieldParts&)>& change) {
        RetainedFieldParts p;
        change(p);
        return retained_field_test_body(p);
    };
    // The last two rows separate two faults of the reply. Ten bytes of 0x55 have a correct length
    // but are no reply, which gives Identity. In the other, all 0x0205 = 517 bytes are present, so
    // only their number can be refused.
    const struct {
        const char* name;
        Bytes body;
        std::string_view result;
    } cases[] = {
        {"surface", with([](RetainedFieldParts&) {}), "ok 140"},
        {"surface at x 48000.0", with([](RetainedFieldParts& p) { p.x = 48000.0f; }), "ok 140"},
        {"surface at x 48000.5", with([](RetainedFieldParts& p) { p.x = 48000.5f; }), "InvalidValue"},
        {"holy ground section 1", with([](RetainedFieldParts& p) {
             p.area_scene = HolyGround{}, p.location = {HolyGround{1}, 5};
         }), "ok 140"},
        {"holy ground section 2", with([](RetainedFieldParts& p) {
             p.area_scene = HolyGround{}, p.location = {HolyGround{2}, 5};
         }), "InvalidValue"},
        {"holy ground record in a plain area",
         with([](RetainedFieldParts& p) { p.location = {HolyGround{0}, 5}; }), "InvalidValue"},
        {"surface record in the holy-ground area", with([](RetainedFieldParts& p) { p.area_scene = HolyGround{}; }),
         "InvalidValue"},
        {"dungeon with its room", with([&](RetainedFieldParts& p) {
             p.area_scene = Dungeon{}, p.location = dungeon, p.room = retained_field_test_room(dungeon);
         }), "ok 140"},
        {"dungeon without a room", with([&](RetainedFieldParts& p) {
             p.area_scene = Dungeon{}, p.location = dungeon;
         }), "InvalidValue"},
        {"room one epoch off", with([&](RetainedFieldParts& p) {
             p.area_scene = Dungeon{}, p.location = dungeon;
             p.room = retained_field_test_room({Dungeon{1, 2, 3}, 10});
         }), "InvalidValue"},
        {"room on another floor", with([&](RetainedFieldParts& p) {
             p.area_scene = Dungeon{}, p.location = dungeon;
             p.room = retained_field_test_room({Dungeon{1, 3, 3}, 9});
         }), "InvalidValue"},
        {"surface with a room", with([&](RetainedFieldParts& p) { p.room = retained_field_test_room(dungeon); }),
         "InvalidValue"},
        {"identity reply of kind 130", with([](RetainedFieldParts& p) { p.identity_kind = 130; }), "InvalidValue"},
        {"identity value 0", with([](RetainedFieldParts& p) { p.identity_value = 0; }), "InvalidValue"},
        {"holdings of another character", with([](RetainedFieldParts& p) { p.holdings_last = 0x12; }),
         "InvalidValue"},
        {"sheet word 0", with([](RetainedFieldParts& p) { p.sheet_word = 0; }), "InvalidValue"},
        {"sheet word 0 is tested after the last flag", [&] {
             Bytes b = with([](RetainedFieldParts& p) { p.sheet_word = 0; });
             // Removes the last flag, far behind the bad sheet word. Truncated shows that this
             // rule waits until the whole entry is read.
             b.pop_back();
             return b;
         }(), "Truncated"},
        {"identity garbage", account_test::concat_bytes({{1, 0, 10}, Bytes(10, 0x55)}), "Identity"},
        {"identity length 517", account_test::concat_bytes({{1, 0x02, 0x05}, Bytes(517, 0)}), "Oversized"},
    };
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(140, c.body)), c.result) << c.name;
}

}  // namespace
}  // namespace ostwend::protocol

namespace ostwend::protocol {
namespace {

TEST(TownStateDecoding, KeepsEveryPage) {
    // The counts run from an empty page to the largest one allowed. Only the first pair spells out
    // its type, and the other braces take theirs from it.
    for (const auto& [seed, count] : {std::pair{0u, std::size_t{0}}, {1u, std::size_t{1}}, {2u, std::size_t{5}},
                                      {3u, TOWN_PAGE_MAX_PLAYERS}}) {
        const auto state = support::sample_town_state(seed, count);
        const auto response = decode_account_response(account_message(136, support::encode_town_state_body(state)));
        ASSERT_TRUE(response) << message_error_name(response.error()) << " with " << count << " players";
        EXPECT_EQ(std::get<responses::TownState>(*response), state) << count << " players";
    }
}

TEST(TownStateDecoding, PlayerAndPageRules) {
    using State = responses::TownState;
    const auto with = [](const std::function<void(State&)>& change) {
        State s = support::sample_town_state(5, 2);
        change(s);
        return support::encode_town_state_body(s);
    };
    const auto patched = [&](std::size_t offset, std::uint8_t value) {
        Bytes b = with([](State&) {});
        // The page flags at offsets 8 and 9 are in the 14-byte header, so they do not move with
        // the players.
        b[offset] = value;
        return b;
    };
    constexpr std::size_t first_player_at = 14 + 1;
    // Cut twice below. The first player starts at 15, so with 19 of its bytes the body is 34 long
    // and Truncated. With 20, the player number and the 16-byte identity are complete and player 0
    // is refused at once, though the rest of the page is missing. The admission of kind 133 reads
    // on before this test.
    const Bytes zero_player = with([](State& s) { s.players[0].player = 0; });
    const struct {
        const char* name;
        Bytes body;
        std::string_view result;
    } cases[] = {
        {"valid", with([](State&) {}), "ok 136"},
        {"33 players", [] {
             State s = support::sample_town_state(5, TOWN_PAGE_MAX_PLAYERS);
             // Starts from a full page, so the count is the only fault. The encoder writes the
             // extra player as it is and leaves the refusal to the decoder.
             s.players.push_back(support::sample_town_player(999));
             return support::encode_town_state_body(s);
         }(), "InvalidValue"},
        {"first page flag 2", patched(8, 2), "InvalidValue"},
        {"last page flag 2", patched(9, 2), "InvalidValue"},
        {"player 0", zero_player, "InvalidValue"},
        {"player 0 with 19 bytes of it", Bytes(zero_player.begin(), zero_player.begin() + first_player_at + 19),
         "Truncated"},
        {"player 0 with its identity", Bytes(zero_player.begin(), zero_player.begin() + first_player_at + 20),
         "InvalidValue"},
        {"weapon of another class", with([](State& s) {
             // Flipping the lowest bit gives a number other than the class whatever the class is,
             // so the row does not depend on the sample.
             s.players[1].weapon.category = static_cast<std::uint8_t>(s.players[1].appearance.character_class ^ 1);
         }), "InvalidValue"},
        {"transfer to server 6", with([](State& s) { s.players[0].transfer = TransferToServer{6}; }), "ok 136"},
        {"transfer to server 7", with([](State& s) { s.players[0].transfer = TransferToServer{7}; }), "InvalidValue"},
        {"transfer to server 0", with([](State& s) { s.players[0].transfer = TransferToServer{0}; }), "InvalidValue"},
        {"transfer to any field", with([](State& s) {
             // The server number is refused at 0 and 7, but the payload fields have no such range,
             // so their extremes must pass.
             s.players[0].transfer = TransferWithPayload{0xFFFF, {0, 0xFFFFFFFF, 7}};
         }), "ok 136"},
        {"transfer tag 4", [&] {
             State s = support::sample_town_state(5, 1);
             // TransferReturn is written as a tag with nothing behind it, which makes that tag the
             // last byte of the player record. A transfer with a payload would move it away from
             // the patched offset.
             s.players[0].transfer = TransferReturn{};
             s.players[0].option.reset();
             Bytes b = support::encode_town_state_body(s);
             b[first_player_at + support::encode_town_player_record(s.players[0]).size() - 1] = 4;
             return b;
         }(), "InvalidValue"},
        {"option tag 2", [&] {
             State s = support::sample_town_state(5, 1);
             s.players[0].option.reset();
             // An absent option and an absent transfer take one byte each at the end of the
             // record, so the option tag is at its size minus 2.
             s.players[0].transfer = std::monostate{};
             Bytes b = support::encode_town_state_body(s);
             b[first_player_at + support::encode_town_player_record(s.players[0]).size() - 2] = 2;
             return b;
         }(), "InvalidValue"},
        {"holdings tag 2", [&] {
             Bytes b = with([](State& s) { s.holdings.reset(); });
             // With the holdings gone, their tag is the last byte of the body.
             b.back() = 2;
             return b;
         }(), "InvalidValue"},
        {"without the holdings tag", [&] {
             Bytes b = with([](State& s) { s.holdings.reset(); });
             b.pop_back();
             return b;
         }(), "Truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(136, c.body)), c.result) << c.name;
}

}  // namespace
}  // namespace ostwend::protocol

namespace ostwend::protocol {
namespace {

TEST(FieldStateDecoding, KeepsEveryPartInEachScene) {
    const struct {
        std::uint32_t seed;
        AreaLocation location;
        std::size_t characters;
        std::size_t events;
    } pages[] = {
        {0, {Surface{}, 3}, 0, 0},
        {1, {HolyGround{1}, 4}, 1, 3},
        {2, {Dungeon{1, 2, 3}, 9}, FIELD_PAGE_MAX_CHARACTERS, 8},
        {3, {Dungeon{2, 0, 5}, 1}, 4, FIELD_EVENT_BATCH_LIMIT},
    };
    for (const auto& p : pages) {
        const auto state = support::sample_field_state(p.seed, p.location, p.characters, p.events);
        // Makes sure that the sample holds as many events as asked for. Otherwise the row at
        // FIELD_EVENT_BATCH_LIMIT could pass with a shorter batch.
        ASSERT_EQ(state.events.size(), p.events);
        const auto response = decode_account_response(account_message(138, support::encode_field_state_body(state)));
        ASSERT_TRUE(response) << message_error_name(response.error()) << " for seed " << p.seed;
        EXPECT_EQ(std::get<responses::FieldState>(*response), state) << "seed " << p.seed;
        EXPECT_EQ(account_response_kind(*response), 138);
    }
}

TEST(FieldStateDecoding, BrokenBodies) {
    using State = responses::FieldState;
    const AreaLocation dungeon{Dungeon{1, 2, 3}, 9};
    // The location is given to the sampler and not changed afterwards, because the sample brings
    // its room along: dungeon rows start with a matching room and surface rows with none.
    const auto on = [](const AreaLocation& location, const std::function<void(State&)>& change) {
        State s = support::sample_field_state(1, location, 2, 2);
        change(s);
        return support::encode_field_state_body(s);
    };
    const auto surface = [&](const std::function<void(State&)>& change) { return on({Surface{}, 3}, change); };
    // The state_c tag follows the 14-byte page header and state_b; without state_c the three flags follow
    // the location and state_d.
    constexpr std::size_t state_c_tag_at = 14 + 8;
    const auto without_state_c = [&](std::size_t offset, std::uint8_t value) {
        // Leaves only the tag of state_c, at 14 + 8 = 22, and so fixes what follows: the scene
        // byte of the location is at 23, state_d at 31 and the flags at 39, 40 and 41.
        Bytes b = surface([](State& s) { s.state_c.reset(); });
        b[offset] = value;
        return b;
    };
    // The step byte comes just before the player state block and the room tag.
    const auto step_byte = [&](std::uint8_t value) {
        const State s = support::sample_field_state(1, {Surface{}, 3}, 2, 2);
        Bytes b = support::encode_field_state_body(s);
        // Counted from the end, where a surface body has a room tag of one byte. The 2 stands for
        // that tag and the step byte itself. In a body of 200 bytes with a block of 40, the step
        // would be at 158, the block at 159 to 198 and the tag at 199.
        b[b.size() - support::encode_player_state_block_record(s.player_state).size() - 2] = value;
        return b;
    };
    const auto room_at = [&](const AreaLocation& location) {
        // Copies the location, since the returned function runs after room_at has ended.
        return [location](State& s) {
            // Takes the room from a second sample made at the other location, so it keeps its own
            // rules and only its place is wrong.
            s.room = support::sample_field_state(1, location, 0, 0).room;
        };
    };
    // A dungeon's room must match the location in full: for Dungeon{1, 2, 3} at epoch 9, both
    // epoch 10 and Dungeon{1, 2, 4} are refused.
    const struct {
        const char* name;
        Bytes body;
        std::string_view result;
    } cases[] = {
        {"surface", surface([](State&) {}), "ok 138"},
        {"empty body", {}, "Truncated"},
        {"state_c tag 2", without_state_c(state_c_tag_at, 2), "InvalidValue"},
        {"location of scene byte 3", without_state_c(state_c_tag_at + 1, 3), "InvalidValue"},
        {"third flag 2", without_state_c(state_c_tag_at + 1 + 8 + 8 + 2, 2), "InvalidValue"},
        {"33 character records", surface([](State& s) {
             s.characters.resize(FIELD_PAGE_MAX_CHARACTERS + 1, support::random_character_record(3));
         }), "InvalidValue"},
        {"step byte 3", step_byte(3), "ok 138"},
        {"step byte 4", step_byte(4), "InvalidValue"},
        {"dungeon marker on the surface",
         surface([](State& s) { s.dungeon_markers = {support::sample_dungeon_marker(8)}; }), "InvalidValue"},
        {"dungeon actor place on the surface",
         surface([](State& s) { s.actors = {support::sample_field_actor(Dungeon{0, 0, 0}, 2)}; }), "InvalidValue"},
        {"dungeon with its room", on(dungeon, [](State&) {}), "ok 138"},
        {"dungeon without a room", on(dungeon, [](State& s) { s.room.reset(); }), "InvalidValue"},
        {"the location rule waits for the last byte", [&] {
             Bytes b = on(dungeon, [](State& s) { s.room.reset(); });
             // The byte removed is the room tag. The absent room alone gives InvalidValue in the
             // row above, but here the body ends before the decoder can tell whether a room
             // follows.
             b.pop_back();
             return b;
         }(), "Truncated"},
        {"room one epoch off", on(dungeon, room_at({Dungeon{1, 2, 3}, 10})), "InvalidValue"},
        {"room of another room", on(dungeon, room_at({Dungeon{1, 2, 4}, 9})), "InvalidValue"},
        {"room that breaks its rules", on(dungeon, [](State& s) { s.room->room_kind = 4; }), "InvalidValue"},
        {"surface with a room", surface(room_at(dungeon)), "InvalidValue"},
        {"holy ground section 1", on({HolyGround{1}, 3}, [](State&) {}), "ok 138"},
        {"holy ground section 2", on({HolyGround{2}, 3}, [](State&) {}), "InvalidValue"},
        {"room tag 2", [&] {
             Bytes b = surface([](State&) {});
             b.back() = 2;
             return b;
         }(), "InvalidValue"},
        {"room length 513", [&] {
             Bytes b = surface([](State&) {});
             b.back() = 1;
             // The length 0x0201 = 513 is followed by that many bytes, so the body does not fall
             // short and the error is about the length alone.
             b.insert(b.end(), {0x02, 0x01});
             b.insert(b.end(), 513, 0);
             return b;
         }(), "Oversized"},
        {"a byte after the room tag", [&] {
             Bytes b = surface([](State&) {});
             b.push_back(0);
             return b;
         }(), "TrailingData"},
    };
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(138, c.body)), c.result) << c.name;
}

}  // namespace
}  // namespace ostwend::protocol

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
        const auto* decoded = std::get_if<responses::RootTownAdmission>(&*response);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(*decoded, admission);
        EXPECT_EQ(account_response_kind(*response), 133);
    }
}

TEST(RootTownAdmissionDecoding, RulesAndTheirOrder) {
    using Admission = responses::RootTownAdmission;
    const Admission base = support::sample_root_town_admission(1);
    const Bytes body = support::encode_root_town_admission_body(base);
    const auto encoded = [](const std::function<void(Admission&)>& change) {
        Admission a = support::sample_root_town_admission(1);
        change(a);
        return support::encode_root_town_admission_body(a);
    };
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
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
             b[b.size() - 61] = 61;
             return b;
         }(), "InvalidText"},
        {"card text without its last byte", cut(body, body.size() - 1), "Truncated"},
        {"a byte after the card text", [&] {
             Bytes b = body;
             b.push_back(0);
             return b;
         }(), "TrailingData"},
    };
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(133, c.body)), c.result) << c.name;
}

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
        GeneratedArea area = c.base;
        c.change(area);
        const Bytes bytes = support::encode_generated_area_record(area);
        BodyReader reader(bytes, 0);
        const auto decoded = decode_generated_area(reader);
        EXPECT_EQ(decoded.has_value(), c.valid) << c.name;
        if (decoded) {
            EXPECT_EQ(*decoded, area) << c.name;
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
    short_town.pop_back();
    BodyReader reader(short_town, 0);
    EXPECT_EQ(decode_generated_area(reader).error(), MessageError::Truncated);
}

TEST(GeneratedAreaRules, SceneFollowsTypeAndMark) {
    EXPECT_EQ(generated_area_scene(support::sample_generated_area(Surface{})), AreaScene{Surface{}});
    EXPECT_EQ(generated_area_scene(support::sample_generated_area(Dungeon{})), AreaScene{(Dungeon{0, 0, 0})});
    GeneratedArea holy_dungeon_type = support::sample_generated_area(HolyGround{});
    holy_dungeon_type.area_params[4] = GENERATED_AREA_DUNGEON_TYPE;
    EXPECT_EQ(generated_area_scene(holy_dungeon_type), AreaScene{HolyGround{0}});
}

TEST(GeneratedFieldAdmissionDecoding, KeepsEveryValueInEachScene) {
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
    const std::size_t room_at = support::encode_generated_area_record(GeneratedArea{}).size();
    const auto patched = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = dungeon([](Admission&) {});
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
             b.back() = 2;
             return b;
         }(), "InvalidValue"},
        {"empty body", {}, "Truncated"},
    };
    for (const auto& c : cases) EXPECT_EQ(admission_response_outcome(account_message(137, c.body)), c.result) << c.name;
}

}  // namespace
}  // namespace ostwend::protocol

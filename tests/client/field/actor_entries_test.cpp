#include "client/field/actor_entries.hpp"

#include "protocol/admission/message.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace ostwend::client {
namespace {

template <typename T, typename Encode, typename Decode>
std::vector<T> entries_decoded(const std::vector<T>& list, Encode encode, Decode decode) {
    const std::vector<std::uint8_t> bytes = encode(list);
    protocol::BodyReader reader(bytes, 0);
    auto got = decode(reader);
    EXPECT_TRUE(got && reader.at_end());
    return got ? *got : std::vector<T>{};
}

TEST(ActorEntries, EnemyEntryTakesEveryDecodedFieldInItsPlace) {
    const protocol::AreaScene arena = protocol::Dungeon{2, 4, 5};
    protocol::FieldActor actor = support::sample_field_actor(arena, 0x0102030405060708ull);
    actor.actor_word = 41;
    actor.actor_class = 3;
    actor.x = 100.5f, actor.y = 200.25f, actor.z = -3.0f, actor.w = 2.0f;
    actor.r = {0.5f, -0.25f, 1.5f, 7.0f, 9.75f};
    actor.current = 17, actor.maximum = 40;
    actor.place = protocol::ObjectPlace{protocol::DungeonRoomPlace{0xA1B2C3D4u, 2, 4, 5}};
    actor.actor_u64 = 0x1111222233334444ull;
    actor.actor_u32 = 0x80000005u;
    actor.phase = 0.75f;
    actor.tag_a = 2, actor.mode = 3, actor.group = 6;
    actor.actor_ref = 0x5555666677778888ull;
    actor.actor_u16 = 0xBEEF, actor.actor_byte = 0x7C, actor.magnitude = 512;
    actor.class_b = 2, actor.sub_kind = 2, actor.code = 20, actor.flag = true;
    actor.amount = 0x0000000712345678ull;
    const auto decoded =
        entries_decoded<protocol::FieldActor>({actor}, support::encode_field_actor_list,
                                              [&arena](protocol::BodyReader& r) {
                                                  return protocol::decode_field_actors(r, arena);
                                              });
    ASSERT_EQ(decoded.size(), 1u);

    EnemyUpdate want;
    want.position = {100.5f, 200.25f, -3.0f, 2.0f};
    want.heading = {0.5f, -0.25f, 1.5f, 7.0f};
    want.look = {1, 0, 0, 0, 1, 2, 4, 5, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0};
    want.info = {0x78, 0x56, 0x34, 0x12, 0x07, 0, 0, 0};
    want.id = 0x0102030405060708ull;
    want.motion_serial = 0x1111222233334444ull;
    want.action_serial = 0x5555666677778888ull;
    want.row = 41;
    want.word_a = std::bit_cast<std::uint32_t>(9.75f);
    want.vitality = 17;
    want.word_b = 40;
    want.action_code = static_cast<std::int32_t>(0x80000005u);
    want.motion_word = std::bit_cast<std::uint32_t>(0.75f);
    want.clip_param_a = 0xBEEF;
    want.clip_param_b = 512;
    want.byte_a = 2;
    want.mode = 3;
    want.motion_byte = 20;
    want.action_kind = 6;
    want.clip_param_c = 0x7C;
    want.clip_slot = 2;
    want.element = 3;
    want.alt_slot = 2;
    want.alive = 1;
    want.byte_b = 0;
    EXPECT_EQ(enemy_update_from(decoded[0]), want);
    EXPECT_TRUE(enemy_variant(want));
}

TEST(ActorEntries, PlacesAsLookBytesAndTheVariant) {
    struct Case {
        const char* what;
        protocol::ActorPlace place;
        std::array<std::uint8_t, 16> look;
        bool variant;
    };
    const Case cases[] = {
        {"a field cell", protocol::ActorCell{9, 38, 39}, {0, 9, 38, 39}, false},
        {"a surface cell object place", protocol::ObjectPlace{protocol::SurfaceCell{7, 1, 2}},
         {1, 0, 0, 0, 0, 7, 1, 2}, false},
        {"a dungeon room of index 1", protocol::ObjectPlace{protocol::DungeonRoomPlace{258, 1, 9, 14}},
         {1, 0, 0, 0, 1, 1, 9, 14, 2, 1}, false},
        {"the boss arena", protocol::ObjectPlace{protocol::DungeonRoomPlace{0, 2, 0, 0}}, {1, 0, 0, 0, 1, 2}, true},
        {"a reference", protocol::ActorPlaceRef{0x0807060504030201ull},
         {2, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, false},
    };
    for (const Case& c : cases) {
        protocol::FieldActor actor = support::sample_field_actor(protocol::Surface{}, 5);
        actor.place = c.place;
        const EnemyUpdate entry = enemy_update_from(actor);
        EXPECT_EQ(entry.look, c.look) << c.what;
        EXPECT_EQ(enemy_variant(entry), c.variant) << c.what;
    }
}

TEST(ActorEntries, NoElementNoAttackSlotAndAbsentFlag) {
    protocol::FieldActor actor = support::sample_field_actor(protocol::Surface{}, 5);
    actor.actor_class = 255, actor.class_b = 255, actor.flag = false;
    const EnemyUpdate entry = enemy_update_from(actor);
    EXPECT_EQ(entry.element, std::nullopt);
    EXPECT_EQ(entry.alt_slot, std::nullopt);
    EXPECT_EQ(entry.alive, 0);
}

TEST(ActorEntries, ObjectEntriesByKindAndOwner) {
    protocol::Identity owner{};
    for (std::size_t i = 0; i < owner.size(); ++i) owner[i] = static_cast<std::uint8_t>(0xF0 + i);  // NaN patterns
    struct Case {
        const char* what;
        std::uint8_t kind;
        float w;
        std::optional<protocol::Identity> owner;
    };
    const Case cases[] = {
        {"a chest with its owner", 1, 2.0f, owner},
        {"a chest without one", 0, 1.0f, std::nullopt},
        {"a room prop", 12, 1.0f, std::nullopt},
        {"food", 37, 1.0f, std::nullopt},
    };
    std::vector<protocol::FieldEntity> list;
    for (const Case& c : cases) {
        protocol::FieldEntity e = support::sample_field_entity(protocol::Surface{}, 10 + list.size());
        e.entity_kind = c.kind, e.w = c.w, e.owner_identity = c.owner;
        e.r = {1.5f, 2.5f, -3.5f, 4.5f};
        e.entity_value = 0xCAFE0000u + list.size();
        list.push_back(e);
    }
    const auto decoded = entries_decoded<protocol::FieldEntity>(
        list, support::encode_field_entity_list,
        [](protocol::BodyReader& r) { return protocol::decode_field_entities(r, protocol::Surface{}); });
    ASSERT_EQ(decoded.size(), std::size(cases));
    const std::vector<PickupUpdate> entries = pickup_updates_from(decoded);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Case& c = cases[i];
        const PickupUpdate& entry = entries[i];
        EXPECT_EQ(entry.position, (std::array<float, 4>{10.0f, 20.0f, 30.0f, c.w})) << c.what;
        EXPECT_EQ(entry.id, 10 + i) << c.what;
        EXPECT_EQ(entry.kind, c.kind) << c.what;
        EXPECT_EQ(entry.presence, 1) << c.what;
        EXPECT_EQ(entry.serial, 0u) << c.what;
        EXPECT_EQ(entry.word, 0xCAFE0000u + i) << c.what;
        std::array<std::uint8_t, 14> block{};
        block[0] = c.owner ? 1 : 0;
        EXPECT_EQ(entry.block, block) << c.what;
        const auto second = std::bit_cast<std::array<std::uint8_t, 16>>(entry.second);
        const auto plain = std::bit_cast<std::array<std::uint8_t, 16>>(std::array<float, 4>{1.5f, 2.5f, -3.5f, 4.5f});
        EXPECT_EQ(second, c.owner ? *c.owner : plain) << c.what;
    }
}

}  // namespace
}  // namespace ostwend::client

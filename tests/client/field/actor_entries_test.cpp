/*
 * Checks how decoded field records become the update entries that a field scene keeps for enemies,
 * pickups, symbols and statues. Three of the tests encode sample records, decode them again and
 * then convert them, so a value that lands in the wrong place on either leg gives a wrong entry.
 * Places, identities and some floats are compared as bytes or bit patterns, because the entries
 * carry them in that raw form. The last test also hands its entries to a scene twice, to show that
 * a repeated page leaves the scene as it was.
 */
#include "client/field/actor_entries.hpp"

#include "client/field/field_scene.hpp"
#include "client/field/field_symbols.hpp"
#include "client/field/statues_symbols.hpp"

#include "protocol/admission/message.hpp"

#include "support/account_records.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace ostwend::client {
namespace {

// Sends a list through the wire format and back. The reader must end exactly at the last byte, so
// leftover bytes fail the test just as a decoding error does. After an error the result is empty,
// and the callers' size checks stop them before they index it.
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
    // The top bit is set, so the signed `action_code` must come out negative with the same bits:
    // 0x80000005 becomes -2147483643.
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
    // The first four of the five `r` values become the heading. The fifth, 9.75, goes into
    // `word_a` as its bit pattern.
    want.heading = {0.5f, -0.25f, 1.5f, 7.0f};
    // Byte 0 gives the form of the place, 1 being an object place. Byte 4 tells a dungeon room
    // from a surface cell, and the room's three small numbers follow it. The 32-bit 0xA1B2C3D4
    // comes next, lowest byte first.
    want.look = {1, 0, 0, 0, 1, 2, 4, 5, 0xD4, 0xC3, 0xB2, 0xA1, 0, 0, 0, 0};
    // The 64-bit amount 0x0000000712345678, also lowest byte first.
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
    want.effect = 20;
    want.mode = 3;
    want.motion_byte = 2;
    want.action_kind = 6;
    want.clip_param_c = 0x7C;
    want.clip_slot = 2;
    want.element = 3;
    want.alt_slot = 2;
    want.alive = 1;
    want.byte_b = 0;
    EXPECT_EQ(enemy_update_from(decoded[0]), want);
    // The dungeon index 2 makes this a variant; the next test shows that a room of index 1 is not
    // one.
    EXPECT_TRUE(enemy_variant(want));
}

TEST(ActorEntries, PlacesAsLookBytesAndTheVariant) {
    struct Case {
        const char* what;
        protocol::ActorPlace place;
        std::array<std::uint8_t, 16> look;
        bool variant;
    };
    // Look bytes left out at the end of a row are zero. The number 258 is 0x0102 and so appears as
    // 2, 1. A reference puts its 64 bits into bytes 8 to 15 and leaves bytes 1 to 7 zero. The boss
    // arena is a variant although its other numbers are zero.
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
        // The record goes straight into the conversion without being encoded, so a failure here
        // points at the conversion alone.
        protocol::FieldActor actor = support::sample_field_actor(protocol::Surface{}, 5);
        actor.place = c.place;
        const EnemyUpdate entry = enemy_update_from(actor);
        EXPECT_EQ(entry.look, c.look) << c.what;
        EXPECT_EQ(enemy_variant(entry), c.variant) << c.what;
    }
}

TEST(ActorEntries, NoElementNoAttackSlotAndAbsentFlag) {
    protocol::FieldActor actor = support::sample_field_actor(protocol::Surface{}, 5);
    // 255 means none for both the class and the slot, and it must become an empty optional instead
    // of the number 255.
    actor.actor_class = 255, actor.class_b = 255, actor.flag = false;
    const EnemyUpdate entry = enemy_update_from(actor);
    EXPECT_EQ(entry.element, std::nullopt);
    EXPECT_EQ(entry.alt_slot, std::nullopt);
    EXPECT_EQ(entry.alive, 0);
}

TEST(ActorEntries, ObjectEntriesByKindAndOwner) {
    protocol::Identity owner{};
    // Read as a float on a little-endian machine, the last four bytes, FC to FF, form a NaN, which
    // is unequal even to itself. The blocks are therefore compared as bytes below.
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
        // Ids count up from 10 in list order, so the checks can work them out from the index.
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
        // The first byte tells whether there is an owner, and the other thirteen stay zero.
        std::array<std::uint8_t, 14> block{};
        block[0] = c.owner ? 1 : 0;
        EXPECT_EQ(entry.block, block) << c.what;
        const auto second = std::bit_cast<std::array<std::uint8_t, 16>>(entry.second);
        const auto plain = std::bit_cast<std::array<std::uint8_t, 16>>(std::array<float, 4>{1.5f, 2.5f, -3.5f, 4.5f});
        // The same sixteen bytes hold the owner's identity if there is one and the four `r` floats
        // otherwise, so the first byte of `block` decides how they are to be read.
        EXPECT_EQ(second, c.owner ? *c.owner : plain) << c.what;
    }
}

// Builders that keep what they are given, so the field holds exactly the entries the markers became.
class KeptStatues final : public StatueEffects {
public:
    // Makes the statue from the entry without loading anything, so syncing the statues works
    // without game data.
    std::expected<FieldStatue, std::string> load_statue_rows(const StatueUpdate& entry) override {
        FieldStatue statue;
        statue.update = entry;
        statue.kind = entry.kind;
        return statue;
    }
    void finish_emitter(std::uint64_t) override {}
};
class KeptSymbols final : public SymbolBuilder {
public:
    std::expected<FieldSymbol, std::string> load_symbol_body(const SymbolUpdate& entry) override {
        FieldSymbol symbol;
        symbol.update = entry;
        return symbol;
    }
};

TEST(ActorEntries, MarkersBecomeTheRoomsSymbolsAndStatues) {
    const protocol::AreaScene room = protocol::Dungeon{1, 2, 3};
    protocol::MarkerEntry claimed = support::sample_marker(21);
    claimed.marker_kind = 18, claimed.x = 1500.5f, claimed.y = 2500.25f, claimed.z = -30.0f;
    claimed.r = {0.5f, -1.0f, 2.0f, 4.0f};
    claimed.marker_code = 301, claimed.marker_ref = 0x0A0B0C0D0E0Full;
    protocol::MarkerEntry free = support::sample_marker(22);
    // Without a reference, the entry must have the absent tag and an owner of 0.
    free.marker_ref.reset();
    protocol::DungeonMarker statue = support::sample_dungeon_marker(31);
    statue.marker_kind = 43, statue.x = 3000.0f, statue.y = 4000.0f, statue.z = 12.5f;
    statue.r = {0.25f, 0.0f, -0.5f, 1.0f};
    statue.marker_ref = 0x77;
    const auto markers = entries_decoded<protocol::MarkerEntry>(
        {claimed, free}, support::encode_marker_list,
        [&room](protocol::BodyReader& r) { return protocol::decode_markers(r, room); });
    const auto statues = entries_decoded<protocol::DungeonMarker>(
        {statue}, support::encode_dungeon_marker_list,
        [&room](protocol::BodyReader& r) { return protocol::decode_dungeon_markers(r, room); });
    ASSERT_EQ(markers.size(), 2u);
    ASSERT_EQ(statues.size(), 1u);

    const SymbolUpdate symbol = symbol_update_from(markers[0]);
    EXPECT_EQ(symbol.tag, FIELD_ENTRY_OWNED);
    EXPECT_EQ(symbol.owner, 0x0A0B0C0D0E0Full);
    EXPECT_EQ(symbol.id, 21u);
    EXPECT_EQ(symbol.value, 301u);
    EXPECT_EQ(symbol.byte, 18u);
    const SymbolRow row = symbol_row(symbol);
    const std::array<float, 4> at{1500.5f, 2500.25f, -30.0f, 1.0f};
    // Comparing bits makes the match exact; even a zero of the wrong sign would fail.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(row.position[i].bits, std::bit_cast<std::uint32_t>(at[i]));
    // Two floats share one 64-bit word, the first in the low half and the second in the high half:
    // 0.5 and -1.0 give 0xBF8000003F000000.
    EXPECT_EQ(row.kept[0], std::uint64_t{std::bit_cast<std::uint32_t>(0.5f)} |
                               std::uint64_t{std::bit_cast<std::uint32_t>(-1.0f)} << 32);
    EXPECT_EQ(symbol_update_from(markers[1]).tag, FIELD_ENTRY_ABSENT);
    EXPECT_EQ(symbol_update_from(markers[1]).owner, 0u);

    const StatueUpdate held = statue_update_from(statues[0]);
    EXPECT_EQ(held.tag, FIELD_ENTRY_OWNED);
    EXPECT_EQ(held.owner, 0x77u);
    EXPECT_EQ(held.id, 31u);
    EXPECT_EQ(held.kind, 43u);
    using Block = std::array<std::uint8_t, 16>;
    const std::array<float, 4> position{3000.0f, 4000.0f, 12.5f, 1.0f};
    const std::array<float, 4> rotation{0.25f, 0.0f, -0.5f, 1.0f};
    // The blocks hold the raw bytes of four floats each, the position in the first and the
    // rotation in the second.
    EXPECT_EQ(held.first_block, std::bit_cast<Block>(position));
    EXPECT_EQ(held.second_block, std::bit_cast<Block>(rotation));

    // The field keeps them, and the next page's same markers pass the identity checks.
    FieldScene scene;
    // The builders must be in place before the first sync, which uses them to make the bodies of
    // new entries.
    scene.statue_effects = std::make_unique<KeptStatues>();
    scene.symbol_builder = std::make_unique<KeptSymbols>();
    const std::vector<SymbolUpdate> symbols{symbol_update_from(markers[0]), symbol_update_from(markers[1])};
    const std::vector<StatueUpdate> rows{held};
    // The first pass adds the entries and the second sends the same ones again. If repeats were
    // added, the counts below would be 4 and 2 instead of 2 and 1.
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(sync_field_symbols(scene, true, true, false, symbols));
        ASSERT_TRUE(sync_field_statues(scene, true, true, false, rows));
    }
    ASSERT_EQ(scene.symbols.size(), 2u);
    EXPECT_EQ(scene.symbols[0].update, symbols[0]);
    ASSERT_EQ(scene.statues.size(), 1u);
    EXPECT_EQ(scene.statues[0].update, held);
}

}  // namespace
}  // namespace ostwend::client

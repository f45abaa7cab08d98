#pragma once

// The admission responses that place the character (root town, generated field, retained field) and the town and
// field state answers.

#include "protocol/admission/character_record.hpp"
#include "protocol/admission/field_events.hpp"
#include "protocol/admission/field_objects.hpp"
#include "protocol/admission/location.hpp"
#include "protocol/admission/message.hpp"
#include "protocol/admission/player_state.hpp"
#include "protocol/admission/server_outcome.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/admission/state_report.hpp"
#include "protocol/identity/message.hpp"
#include "protocol/social.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace ostwend::protocol {

struct CharacterSheet {
    std::int16_t sheet_word = 1;  // above 0
    std::uint64_t sheet_a = 0;
    std::uint32_t sheet_b = 0;
    std::uint64_t sheet_c = 0;
    std::array<std::uint16_t, 8> sheet_eight{};
    std::array<std::uint16_t, 6> sheet_six{};
    std::array<std::uint16_t, 2> sheet_pair{};
    friend bool operator==(const CharacterSheet&, const CharacterSheet&) = default;
};

/// The fields only; decode_character_sheet then tests sheet_word.
std::expected<CharacterSheet, MessageError> read_character_sheet(BodyReader& reader);
std::expected<CharacterSheet, MessageError> decode_character_sheet(BodyReader& reader);

inline constexpr std::uint32_t GENERATED_AREA_HOLY_GROUND_MARK = 16;
inline constexpr std::uint32_t GENERATED_AREA_DUNGEON_TYPE = 4;

struct GeneratedArea {
    std::uint16_t town = 1;  // 1..5
    std::array<std::uint32_t, 3> word_ids{};
    std::uint16_t area_value = 1;  // not 0
    std::uint32_t area_word = 0;
    std::array<std::uint32_t, 14> area_params{};  // the fifth is the area type, the last the holy-ground mark
    bool area_flag = false;
    std::array<std::uint32_t, 6> area_params_b{};
    std::uint8_t area_byte = 0;
    friend bool operator==(const GeneratedArea&, const GeneratedArea&) = default;
};

/// The whole record, then its rules.
std::expected<GeneratedArea, MessageError> decode_generated_area(BodyReader& reader);
bool is_valid_generated_area(const GeneratedArea& area);
/// HolyGround section 0 for the holy-ground mark, else Dungeon 0/0/0 for the dungeon type, else Surface.
AreaScene generated_area_scene(const GeneratedArea& area);

inline constexpr std::size_t ROOM_ADMISSION_WIRE_LIMIT = 512;

/// A tag, then a u16 length (above 512 is Oversized) and the record; a record that does not decode is InvalidValue.
std::expected<std::optional<DungeonRoomAdmission>, MessageError> read_optional_room_admission(BodyReader& reader);

/// Without a room admission a surface or holy ground section 0 or 1; with one a dungeon whose admission is valid
/// and names the location's epoch, index, floor and room.
bool is_consistent_field_location(const AreaLocation& location, const std::optional<DungeonRoomAdmission>& room);

struct TownPlayer {
    std::uint32_t player = 0;  // not 0
    Identity identity{};
    Appearance appearance;
    ItemRef weapon;
    Pose pose;
    std::uint32_t word = 0;  // non-zero just after arrival
    std::optional<std::uint16_t> option;
    PendingTransfer transfer;
    friend bool operator==(const TownPlayer&, const TownPlayer&) = default;
};

inline constexpr std::size_t TOWN_PAGE_MAX_PLAYERS = 32;
inline constexpr std::size_t FIELD_PAGE_MAX_CHARACTERS = 32;

std::expected<TownPlayer, MessageError> decode_town_player(BodyReader& reader);

/// The page header of both state answers.
struct StatePageHeader {
    std::uint32_t snapshot_tick = 0;
    std::uint32_t player = 0;
    bool first_page = false;
    bool last_page = false;
    std::uint32_t echo_value = 0;
    friend bool operator==(const StatePageHeader&, const StatePageHeader&) = default;
};

std::expected<StatePageHeader, MessageError> read_state_page_header(BodyReader& reader);
/// A tag, then the holdings.
std::expected<std::optional<Holdings>, MessageError> read_optional_holdings(BodyReader& reader);

namespace responses {
struct TownState {  // 136
    StatePageHeader page;
    std::vector<TownPlayer> players;
    SessionSnapshot snapshot;
    ServerOutcome outcome;
    std::optional<Holdings> holdings;
    friend bool operator==(const TownState&, const TownState&) = default;
};
struct FieldState {  // 138
    StatePageHeader page;
    std::uint64_t state_b = 0;  // sent back in the next field report
    std::optional<std::uint64_t> state_c;
    AreaLocation location;
    std::uint64_t state_d = 0;
    bool flag_a = false;
    bool flag_b = false;
    bool flag_c = false;
    std::vector<CharacterRecord> characters;
    std::vector<FieldEvent> events;
    SessionSnapshot snapshot;
    ServerOutcome outcome;
    std::optional<Holdings> holdings;
    std::vector<PlacedObject> placed;
    std::vector<FieldActor> actors;
    std::vector<FieldEntity> entities;
    std::vector<DungeonObjectEntry> object_page;
    std::vector<MarkerEntry> markers;
    std::vector<DungeonMarker> dungeon_markers;
    bool tail_flag_a = false;
    bool tail_flag_b = false;
    std::optional<std::uint8_t> number;  // 0..2
    PlayerStateBlock player_state;
    std::optional<DungeonRoomAdmission> room;
    friend bool operator==(const FieldState&, const FieldState&) = default;
};
struct RootTownAdmission {  // 133
    std::uint32_t player = 0;
    Identity character{};
    std::uint16_t area_server = 0;
    Pose pose;
    std::int16_t hp = 0;
    std::int16_t hp_max = 1;
    std::int16_t sp = 0;
    std::int16_t sp_max = 1;
    CharacterSheet sheet;
    Holdings holdings;
    CardDescription description;
    friend bool operator==(const RootTownAdmission&, const RootTownAdmission&) = default;
};
struct GeneratedFieldAdmission {  // 137
    GeneratedArea area;
    std::optional<DungeonRoomAdmission> room;
    std::vector<PlacedObject> placed;
    std::vector<FieldActor> actors;
    std::vector<FieldEntity> entities;
    bool flag_a = false;
    bool flag_b = false;
    friend bool operator==(const GeneratedFieldAdmission&, const GeneratedFieldAdmission&) = default;
};
struct RetainedFieldEntry {
    protocol::IdentityReply reply;  // identity kind 131
    GeneratedArea area;
    std::optional<DungeonRoomAdmission> room;
    CharacterRecord record;
    CharacterSheet sheet;
    Holdings holdings;
    CardDescription description;
    bool flag_a = false;
    bool flag_b = false;
    friend bool operator==(const RetainedFieldEntry&, const RetainedFieldEntry&) = default;
};
struct RetainedField {  // 140
    std::optional<RetainedFieldEntry> field;
    friend bool operator==(const RetainedField&, const RetainedField&) = default;
};
}  // namespace responses

/// The rules that tie the entry's parts together, in their order.
bool is_consistent_retained_field(const responses::RetainedFieldEntry& entry);

std::expected<responses::RootTownAdmission, MessageError> decode_root_town_admission(BodyReader& reader);
std::expected<responses::TownState, MessageError> decode_town_state(BodyReader& reader);
std::expected<responses::GeneratedFieldAdmission, MessageError> decode_generated_field_admission(BodyReader& reader);
/// Every part in wire order, the lists against the location's scene, then the location rule.
std::expected<responses::FieldState, MessageError> decode_field_state(BodyReader& reader);

}  // namespace ostwend::protocol

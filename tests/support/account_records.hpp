#pragma once

// Encoders of the records inside account responses, written from their wire tables, and seeded generators of
// valid records, for tests, fuzz seeds and the account test server.

#include "protocol/admission/admission_response.hpp"
#include "protocol/admission/character_record.hpp"
#include "protocol/admission/field_events.hpp"
#include "protocol/admission/field_objects.hpp"
#include "protocol/admission/location.hpp"
#include "protocol/admission/server_outcome.hpp"
#include "protocol/admission/session_snapshot.hpp"
#include "protocol/admission/player_state.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostwend::support {

std::vector<std::uint8_t> encode_area_location_record(const protocol::AreaLocation& location);
std::vector<std::uint8_t> encode_room_admission_record(const protocol::DungeonRoomAdmission& admission);

/// A valid admission drawn from the seed: every optional part and door count occurs across seeds.
protocol::DungeonRoomAdmission random_room_admission(std::uint32_t seed);
protocol::AreaLocation random_area_location(std::uint32_t seed);

/// Writes the fields as they are, rules or not; empty slots are skipped and the count is of the filled ones.
std::vector<std::uint8_t> encode_player_state_record(const protocol::PlayerStateRecord& record);
/// A valid record with entries of every tag across seeds, in the first slots as a reader fills them.
protocol::PlayerStateRecord random_player_state(std::uint32_t seed);

/// Field event bytes, big-endian, one writer per wire field type.
struct FieldEventBytes {
    std::vector<std::uint8_t> out;
    FieldEventBytes& u8(std::uint64_t v);
    FieldEventBytes& u16(std::uint64_t v);
    FieldEventBytes& u32(std::uint64_t v);
    FieldEventBytes& u64(std::uint64_t v);
    FieldEventBytes& f32(float v);
    FieldEventBytes& bits(std::uint32_t v);
    FieldEventBytes& actor_player(std::uint32_t id);
    FieldEventBytes& actor_entity(std::uint64_t id);
    FieldEventBytes& quad(float x, float y, float z, float w);
    /// A placement at (x, y, z) with w = 1.0.
    FieldEventBytes& placement(float x = 1.0f, float y = 2.0f, float z = 3.0f, float w = 1.0f);
    FieldEventBytes& tail(std::optional<std::uint16_t> value);
    /// The event's id, frame and kind byte.
    FieldEventBytes& header(std::uint64_t id, std::uint64_t frame, std::uint8_t kind);
    FieldEventBytes& raw(const std::vector<std::uint8_t>& bytes);
};

/// Every defined wire kind of a field event.
inline constexpr std::array<std::uint8_t, 65> FIELD_EVENT_WIRE_KINDS{
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 250};

/// One valid event of the kind with its header: the values its rules allow and the free fields drawn from the seed.
std::vector<std::uint8_t> random_field_event(std::uint32_t seed, std::uint8_t kind);
/// A batch of count valid events of kinds drawn from the seed, with its count byte.
std::vector<std::uint8_t> random_field_event_batch(std::uint32_t seed, std::size_t count);
/// Writes a decoded event's header and fields back in their wire form, to check that reading kept every field.
std::vector<std::uint8_t> encode_decoded_field_event(const protocol::FieldEvent& event);

std::vector<std::uint8_t> encode_member_card_record(const protocol::MemberCard& card);
std::vector<std::uint8_t> encode_holdings_record(const protocol::Holdings& holdings);
/// The 24 slot bytes: kind, index, value, label.
std::vector<std::uint8_t> encode_shortcut_slot_record(const protocol::ShortcutSlot& slot);
std::vector<std::uint8_t> encode_request_outcome_record(const protocol::RequestOutcome& outcome);
/// Writes the snapshot's fields as they are, rules or not.
std::vector<std::uint8_t> encode_session_snapshot_record(const protocol::SessionSnapshot& snapshot);

/// Values of the checked text types, made through their own validating readers.
protocol::MemberCode member_code_for(std::uint32_t number);
protocol::CardDescription card_description_of(std::string_view text);
protocol::ChatText chat_text_of(std::string_view text);
protocol::ShortcutText shortcut_text_of(std::string_view text);

protocol::MemberCard random_member_card(std::uint32_t seed);
/// Valid holdings; with items and store left empty when bare is set, as the status block needs them.
protocol::Holdings random_holdings(std::uint32_t seed, bool bare = false);
/// A valid snapshot: every optional part, list and slot kind occurs across seeds; list lengths stay small.
protocol::SessionSnapshot random_session_snapshot(std::uint32_t seed);

/// The wire tag the outcome's client kind travels under, then the payload that tag carries.
std::vector<std::uint8_t> encode_server_outcome_record(const protocol::ServerOutcome& outcome);
/// A valid outcome of the wire tag, its optional fields and values drawn from the seed.
protocol::ServerOutcome random_server_outcome(std::uint32_t seed, std::uint8_t wire_tag);

/// Writes the fields as they are, rules or not.
std::vector<std::uint8_t> encode_pose_record(const protocol::Pose& pose);
std::vector<std::uint8_t> encode_character_record_bytes(const protocol::CharacterRecord& record);
/// A valid record with every optional part and scene occurring across seeds.
protocol::CharacterRecord random_character_record(std::uint32_t seed);

/// Object lists with their count byte (the size of the vector, unchecked), fields written as they are.
std::vector<std::uint8_t> encode_placed_object_list(const std::vector<protocol::PlacedObject>& list);
std::vector<std::uint8_t> encode_field_actor_list(const std::vector<protocol::FieldActor>& list);
std::vector<std::uint8_t> encode_field_entity_list(const std::vector<protocol::FieldEntity>& list);
std::vector<std::uint8_t> encode_dungeon_object_page(const std::vector<protocol::DungeonObjectEntry>& list);
std::vector<std::uint8_t> encode_marker_list(const std::vector<protocol::MarkerEntry>& list);
std::vector<std::uint8_t> encode_dungeon_marker_list(const std::vector<protocol::DungeonMarker>& list);

/// Valid records for the scene with the given id (ids must differ within a list).
protocol::PlacedObject sample_placed_object(bool dungeon_room, std::uint64_t id);
protocol::FieldActor sample_field_actor(const protocol::AreaScene& scene, std::uint64_t id);
protocol::FieldEntity sample_field_entity(const protocol::AreaScene& scene, std::uint64_t id);
protocol::DungeonObjectEntry sample_dungeon_object_entry(const protocol::Dungeon& scene, std::uint64_t id);
protocol::MarkerEntry sample_marker(std::uint64_t id);
protocol::DungeonMarker sample_dungeon_marker(std::uint64_t id);

/// Admission records and bodies, fields written as they are.
std::vector<std::uint8_t> encode_character_sheet_record(const protocol::CharacterSheet& sheet);
std::vector<std::uint8_t> encode_generated_area_record(const protocol::GeneratedArea& area);
/// The tag, and for a present admission its u16 length and record.
std::vector<std::uint8_t> encode_optional_room_admission(const std::optional<protocol::DungeonRoomAdmission>& room);
/// The length byte and the 60 description bytes.
std::vector<std::uint8_t> encode_card_text_record(const protocol::CardDescription& description);
std::vector<std::uint8_t> encode_root_town_admission_body(const protocol::responses::RootTownAdmission& admission);
std::vector<std::uint8_t> encode_generated_field_admission_body(
    const protocol::responses::GeneratedFieldAdmission& admission);

std::vector<std::uint8_t> encode_town_player_record(const protocol::TownPlayer& player);
std::vector<std::uint8_t> encode_town_state_body(const protocol::responses::TownState& state);
/// A valid player; the transfer kind and the option follow the seed.
protocol::TownPlayer sample_town_player(std::uint32_t seed);
/// A valid page of count players with a snapshot, an outcome and, for odd seeds, holdings.
protocol::responses::TownState sample_town_state(std::uint32_t seed, std::size_t count);

/// The block's fixed fields, the state flag, the optional item and the state record, written as they are.
std::vector<std::uint8_t> encode_player_state_block_record(const protocol::PlayerStateBlock& block);
std::vector<std::uint8_t> encode_field_state_body(const protocol::responses::FieldState& state);
/// A valid page at the location (a room admission that names it in a dungeon), with the given numbers of
/// character records and events and one record per list the scene allows.
protocol::responses::FieldState sample_field_state(std::uint32_t seed, const protocol::AreaLocation& location,
                                                   std::size_t characters, std::size_t events);

/// A valid area of each kind: surface, dungeon (type 4) or the holy ground.
protocol::GeneratedArea sample_generated_area(const protocol::AreaScene& scene);
/// A valid admission with holdings of the same character and a short card text.
protocol::responses::RootTownAdmission sample_root_town_admission(std::uint32_t seed);
/// A valid admission for the scene, with a room admission in a dungeon and one record per list (no actor in the
/// holy ground).
protocol::responses::GeneratedFieldAdmission sample_generated_field_admission(const protocol::AreaScene& scene);

}  // namespace ostwend::support

/*
 * Decodes the server's answers for entering and updating towns and fields from a BodyReader, and
 * checks that their parts agree. Each decoder reads fields strictly in wire order, so moving a
 * read shifts the meaning of everything after it. Small readers for sheets, areas, rooms and pages
 * are combined into the four answers at the end. A field's scene must be known before its actors,
 * entities and markers, because their decoders take it as an argument. The is_ functions only test
 * values and read nothing, so they also suit answers put together elsewhere.
 */
#include "protocol/admission/admission_response.hpp"
#include "protocol/expected_try.hpp"

namespace ostwend::protocol {
namespace {

// N is fixed by the caller's field and no count is read from the wire, so a wrong N would misplace
// all later fields.
template <std::size_t N>
std::expected<std::array<std::uint16_t, N>, MessageError> admission_read_u16s(BodyReader& in) {
    std::array<std::uint16_t, N> out{};
    for (auto& value : out) {
        OSTWEND_PROTOCOL_TRY(read, in.read_u16());
        value = *read;
    }
    return out;
}

template <std::size_t N>
std::expected<std::array<std::uint32_t, N>, MessageError> admission_read_u32s(BodyReader& in) {
    std::array<std::uint32_t, N> out{};
    for (auto& value : out) {
        OSTWEND_PROTOCOL_TRY(read, in.read_u32());
        value = *read;
    }
    return out;
}

// The player number (4 bytes), the character identity (16) and the area server (2).
constexpr std::size_t ROOT_TOWN_HEAD_BYTES = 22;

// A count byte of at most max, then that many records.
template <typename T, typename Decode>
std::expected<std::vector<T>, MessageError> admission_read_counted(BodyReader& in, std::size_t max, Decode decode) {
    OSTWEND_PROTOCOL_TRY(count, in.read_u8());
    // Tested before any memory is reserved or any record decoded. A count of 0 gives an empty
    // list, and a count equal to max is still accepted.
    if (*count > max) return std::unexpected(MessageError::InvalidValue);
    std::vector<T> out;
    out.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        OSTWEND_PROTOCOL_TRY(record, decode(in));
        out.push_back(std::move(*record));
    }
    return out;
}

// The session snapshot, the server outcome and the optional holdings of both state answers.
template <typename Answer>
std::expected<void, MessageError> admission_read_state_parts(BodyReader& in, Answer& out) {
    OSTWEND_PROTOCOL_TRY(snapshot, decode_session_snapshot(in));
    out.snapshot = std::move(*snapshot);
    OSTWEND_PROTOCOL_TRY(outcome, decode_server_outcome(in));
    out.outcome = std::move(*outcome);
    OSTWEND_PROTOCOL_TRY(holdings, read_optional_holdings(in));
    out.holdings = std::move(*holdings);
    return {};
}

// The placed objects, actors and entities of a scene, as both field answers carry them.
template <typename Answer>
std::expected<void, MessageError> admission_read_field_objects(BodyReader& in, const AreaScene& scene, Answer& out) {
    OSTWEND_PROTOCOL_TRY(placed, decode_placed_objects(in));
    out.placed = std::move(*placed);
    OSTWEND_PROTOCOL_TRY(actors, decode_field_actors(in, scene));
    out.actors = std::move(*actors);
    OSTWEND_PROTOCOL_TRY(entities, decode_field_entities(in, scene));
    out.entities = std::move(*entities);
    return {};
}

}  // namespace

// The strict form of read_character_sheet, adding the rule that sheet_word is positive. Use it
// where a sheet must be present and usable, as the root town admission does.
std::expected<CharacterSheet, MessageError> decode_character_sheet(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(sheet, read_character_sheet(in));
    if (sheet->sheet_word <= 0) return std::unexpected(MessageError::InvalidValue);
    return *sheet;
}

// Reads the layout without judging it, so a sheet_word of 0 or less gets through. The fields take
// 2 + 8 + 4 + 8 bytes, then 8, 6 and 2 words of two bytes each, 54 bytes in all.
std::expected<CharacterSheet, MessageError> read_character_sheet(BodyReader& in) {
    CharacterSheet sheet;
    OSTWEND_PROTOCOL_TRY(word, in.read_i16());
    sheet.sheet_word = *word;
    OSTWEND_PROTOCOL_TRY(a, in.read_u64());
    sheet.sheet_a = *a;
    OSTWEND_PROTOCOL_TRY(b, in.read_u32());
    sheet.sheet_b = *b;
    OSTWEND_PROTOCOL_TRY(c, in.read_u64());
    sheet.sheet_c = *c;
    OSTWEND_PROTOCOL_TRY(eight, admission_read_u16s<8>(in));
    sheet.sheet_eight = *eight;
    OSTWEND_PROTOCOL_TRY(six, admission_read_u16s<6>(in));
    sheet.sheet_six = *six;
    OSTWEND_PROTOCOL_TRY(pair, admission_read_u16s<2>(in));
    sheet.sheet_pair = *pair;
    return sheet;
}

std::expected<GeneratedArea, MessageError> decode_generated_area(BodyReader& in) {
    GeneratedArea area;
    OSTWEND_PROTOCOL_TRY(town, in.read_u16());
    area.town = *town;
    OSTWEND_PROTOCOL_TRY(word_ids, admission_read_u32s<3>(in));
    area.word_ids = *word_ids;
    OSTWEND_PROTOCOL_TRY(value, in.read_u16());
    area.area_value = *value;
    OSTWEND_PROTOCOL_TRY(word, in.read_u32());
    area.area_word = *word;
    OSTWEND_PROTOCOL_TRY(params, admission_read_u32s<14>(in));
    area.area_params = *params;
    OSTWEND_PROTOCOL_TRY(flag, in.read_flag());
    area.area_flag = *flag;
    OSTWEND_PROTOCOL_TRY(params_b, admission_read_u32s<6>(in));
    area.area_params_b = *params_b;
    OSTWEND_PROTOCOL_TRY(byte, in.read_u8());
    area.area_byte = *byte;
    // Checked once everything is read, because the rules compare fields from both ends of the
    // record.
    if (!is_valid_generated_area(area)) return std::unexpected(MessageError::InvalidValue);
    return area;
}

// The town must be 1 to 5 and area_value must not be 0. The last element of area_params is either
// 0 or the holy ground mark, and the mark is accepted for one exact combination of town, word ids
// and value. The closing test ties the two parameter lists together: if area_params[6] is 9,
// area_params_b[4] must be 9 as well.
bool is_valid_generated_area(const GeneratedArea& area) {
    if (area.town < 1 || area.town > 5 || area.area_value == 0) return false;
    const std::uint32_t mark = area.area_params[13];
    const bool holy_ground = mark == GENERATED_AREA_HOLY_GROUND_MARK && area.town == 1 &&
                             area.word_ids == std::array<std::uint32_t, 3>{1, 14, 27} && area.area_value == 4;
    if (!holy_ground && mark != 0) return false;
    return area.area_params_b[3] == 13 && area.area_params_b[4] == area.area_params[6] && area.area_params_b[5] == 2;
}

// The mark is tested before the dungeon type, so an area carrying both is holy ground.
// decode_generated_field_admission uses the same precedence, and the two must stay in step, or a
// room could be demanded for a scene that has none. Any other type is a surface.
AreaScene generated_area_scene(const GeneratedArea& area) {
    if (area.area_params[13] == GENERATED_AREA_HOLY_GROUND_MARK) return HolyGround{0};
    if (area.area_params[4] == GENERATED_AREA_DUNGEON_TYPE) return Dungeon{0, 0, 0};
    return Surface{};
}

// The admission is wrapped in its own length, so its decoder sees just those bytes and cannot run
// into the fields that follow. An absent one is a success holding an empty optional, which is
// different from an error.
std::expected<std::optional<DungeonRoomAdmission>, MessageError> read_optional_room_admission(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_tag());
    if (!*tag) return std::optional<DungeonRoomAdmission>{};
    OSTWEND_PROTOCOL_TRY(length, in.read_u16());
    // Refused before the bytes are read. Too long is Oversized, while bytes that do not decode are
    // InvalidValue.
    if (*length > ROOM_ADMISSION_WIRE_LIMIT) return std::unexpected(MessageError::Oversized);
    OSTWEND_PROTOCOL_TRY(bytes, in.read_raw(*length));
    auto admission = decode_room_admission(*bytes);
    if (!admission) return std::unexpected(MessageError::InvalidValue);
    return std::optional<DungeonRoomAdmission>{std::move(*admission)};
}

// Couples the scene to the room: a dungeon needs one and other scenes must not have one. Without a
// room, a surface passes, and so does holy ground in section 0 or 1. With a room, the scene must
// be a dungeon, the room must be valid and its location must equal the given one in full.
bool is_consistent_field_location(const AreaLocation& location, const std::optional<DungeonRoomAdmission>& room) {
    if (!room) {
        if (std::holds_alternative<Surface>(location.scene)) return true;
        const auto* holy = std::get_if<HolyGround>(&location.scene);
        return holy != nullptr && holy->section <= 1;
    }
    return std::holds_alternative<Dungeon>(location.scene) && is_valid_room_admission(*room) &&
           room->location == location;
}

// Cross-checks an entry whose parts were decoded separately. The cheap tests come first, and the
// reply's type is settled before its character is used for comparison.
bool is_consistent_retained_field(const responses::RetainedFieldEntry& e) {
    if (e.sheet.sheet_word <= 0) return false;
    const auto* retained = std::get_if<identity::RetainedCharacter>(&e.reply.body);
    if (retained == nullptr || retained->value == 0) return false;
    // The record, the holdings and the retained reply must all belong to one character.
    if (e.record.identity != retained->character.identity || e.holdings.identity != retained->character.identity)
        return false;
    const Position position{e.record.pose.x, e.record.pose.y, e.record.pose.z};
    if (!validate_location_position(e.record.location.scene, position)) return false;
    const bool holy_ground = std::holds_alternative<HolyGround>(e.record.location.scene);
    // Comparing the two answers catches both mismatches: a holy ground scene over an unmarked
    // area, and a marked area with another scene.
    if (holy_ground != (e.area.area_params[13] == GENERATED_AREA_HOLY_GROUND_MARK)) return false;
    return is_consistent_field_location(e.record.location, e.room);
}

std::expected<TownPlayer, MessageError> decode_town_player(BodyReader& in) {
    // 4 bytes of player number and 16 of identity. A shorter body is reported as Truncated before
    // any field is looked at.
    if (in.remaining() < 20) return std::unexpected(MessageError::Truncated);
    TownPlayer p;
    OSTWEND_PROTOCOL_TRY(player, in.read_u32());
    OSTWEND_PROTOCOL_TRY(identity, in.read_array<16>());
    // Player number 0 is refused, but only after the identity has been read.
    if (*player == 0) return std::unexpected(MessageError::InvalidValue);
    p.player = *player;
    p.identity = *identity;
    OSTWEND_PROTOCOL_TRY(looks, read_appearance_and_weapon(in));
    p.appearance = looks->first;
    p.weapon = looks->second;
    OSTWEND_PROTOCOL_TRY(pose, read_pose(in));
    p.pose = *pose;
    OSTWEND_PROTOCOL_TRY(word, in.read_u32());
    p.word = *word;
    OSTWEND_PROTOCOL_TRY(option_tag, in.read_tag());
    // Without the tag, no bytes follow for the option and the member keeps its initial value.
    if (*option_tag) {
        OSTWEND_PROTOCOL_TRY(option, in.read_u16());
        p.option = *option;
    }
    // Read as a plain byte, not as a tag, because it selects among four forms. 0 leaves the
    // transfer at its initial value, 2 has no payload, and anything above 3 is refused.
    OSTWEND_PROTOCOL_TRY(transfer_tag, in.read_u8());
    switch (*transfer_tag) {
        case 0: break;
        case 1: {
            OSTWEND_PROTOCOL_TRY(server, in.read_u16());
            // Servers 1 to 6 are accepted; 0 and 7 are not.
            if (*server < 1 || *server > 6) return std::unexpected(MessageError::InvalidValue);
            p.transfer = TransferToServer{*server};
            break;
        }
        case 2: p.transfer = TransferReturn{}; break;
        case 3: {
            OSTWEND_PROTOCOL_TRY(town, in.read_u16());
            OSTWEND_PROTOCOL_TRY(words, admission_read_u32s<3>(in));
            p.transfer = TransferWithPayload{*town, *words};
            break;
        }
        default: return std::unexpected(MessageError::InvalidValue);
    }
    return p;
}

// Shared by town and field states, and makes no checks of its own. The two page flags are
// independent, so one page can be both first and last.
std::expected<StatePageHeader, MessageError> read_state_page_header(BodyReader& in) {
    StatePageHeader h;
    OSTWEND_PROTOCOL_TRY(tick, in.read_u32());
    h.snapshot_tick = *tick;
    OSTWEND_PROTOCOL_TRY(player, in.read_u32());
    h.player = *player;
    OSTWEND_PROTOCOL_TRY(first, in.read_flag());
    h.first_page = *first;
    OSTWEND_PROTOCOL_TRY(last, in.read_flag());
    h.last_page = *last;
    OSTWEND_PROTOCOL_TRY(echo, in.read_u32());
    h.echo_value = *echo;
    return h;
}

// The tag keeps "no holdings sent" apart from holdings that happen to be empty.
std::expected<std::optional<Holdings>, MessageError> read_optional_holdings(BodyReader& in) {
    OSTWEND_PROTOCOL_TRY(tag, in.read_tag());
    if (!*tag) return std::optional<Holdings>{};
    OSTWEND_PROTOCOL_TRY(holdings, decode_holdings(in));
    return std::optional<Holdings>{std::move(*holdings)};
}

std::expected<responses::TownState, MessageError> decode_town_state(BodyReader& in) {
    responses::TownState out;
    OSTWEND_PROTOCOL_TRY(page, read_state_page_header(in));
    out.page = *page;
    OSTWEND_PROTOCOL_TRY(players, admission_read_counted<TownPlayer>(in, TOWN_PAGE_MAX_PLAYERS, decode_town_player));
    out.players = std::move(*players);
    // Reads into out directly, so the result needs no copying.
    OSTWEND_PROTOCOL_TRY(parts, admission_read_state_parts(in, out));
    return out;
}

std::expected<responses::RootTownAdmission, MessageError> decode_root_town_admission(BodyReader& in) {
    // Checks the fixed head as a whole, so a body too short for it fails as Truncated before any
    // value is judged.
    if (in.remaining() < ROOT_TOWN_HEAD_BYTES) return std::unexpected(MessageError::Truncated);
    responses::RootTownAdmission out;
    OSTWEND_PROTOCOL_TRY(player, in.read_u32());
    out.player = *player;
    OSTWEND_PROTOCOL_TRY(character, in.read_array<16>());
    out.character = *character;
    OSTWEND_PROTOCOL_TRY(area_server, in.read_u16());
    out.area_server = *area_server;
    OSTWEND_PROTOCOL_TRY(pose, read_pose(in));
    out.pose = *pose;
    OSTWEND_PROTOCOL_TRY(hp, in.read_i16());
    OSTWEND_PROTOCOL_TRY(hp_max, in.read_i16());
    OSTWEND_PROTOCOL_TRY(sp, in.read_i16());
    OSTWEND_PROTOCOL_TRY(sp_max, in.read_i16());
    out.hp = *hp;
    out.hp_max = *hp_max;
    out.sp = *sp;
    out.sp_max = *sp_max;
    // Both maxima must be positive and each current value must lie between 0 and its maximum. With
    // hp_max 100, an hp of 0 or 100 passes, while 101 or -1 is refused. All four are read first,
    // since each value comes before its maximum.
    const bool points_valid = out.player != 0 && out.hp_max > 0 && out.sp_max > 0 && out.hp >= 0 &&
                              out.hp <= out.hp_max && out.sp >= 0 && out.sp <= out.sp_max;
    if (!points_valid) return std::unexpected(MessageError::InvalidValue);
    OSTWEND_PROTOCOL_TRY(sheet, decode_character_sheet(in));
    out.sheet = *sheet;
    OSTWEND_PROTOCOL_TRY(holdings, decode_holdings(in));
    // The holdings carry their own identity, which must match the character named in the head.
    // Compared before the move, which may empty the source.
    if (holdings->identity != out.character) return std::unexpected(MessageError::InvalidValue);
    out.holdings = std::move(*holdings);
    OSTWEND_PROTOCOL_TRY(description, read_card_description(in));
    out.description = *description;
    return out;
}

// The area decides what may follow: a dungeon that is not holy ground must bring a room, and any
// other area must not.
std::expected<responses::GeneratedFieldAdmission, MessageError> decode_generated_field_admission(BodyReader& in) {
    responses::GeneratedFieldAdmission out;
    OSTWEND_PROTOCOL_TRY(area, decode_generated_area(in));
    out.area = *area;
    OSTWEND_PROTOCOL_TRY(room, read_optional_room_admission(in));
    const bool holy_ground = out.area.area_params[13] == GENERATED_AREA_HOLY_GROUND_MARK;
    const bool dungeon_type = out.area.area_params[4] == GENERATED_AREA_DUNGEON_TYPE;
    if (*room) {
        const auto& admission = **room;
        // The room must lie at the same all-zero dungeon scene that generated_area_scene returns,
        // so that the room and the objects read next describe one place.
        const bool admitted = !holy_ground && dungeon_type && is_valid_room_admission(admission) &&
                              admission.location == AreaLocation{Dungeon{0, 0, 0}, 0};
        if (!admitted) return std::unexpected(MessageError::InvalidValue);
    } else if (dungeon_type && !holy_ground) {
        return std::unexpected(MessageError::InvalidValue);
    }
    out.room = std::move(*room);
    OSTWEND_PROTOCOL_TRY(objects, admission_read_field_objects(in, generated_area_scene(out.area), out));
    OSTWEND_PROTOCOL_TRY(flag_a, in.read_flag());
    out.flag_a = *flag_a;
    OSTWEND_PROTOCOL_TRY(flag_b, in.read_flag());
    out.flag_b = *flag_b;
    return out;
}

// The longest answer: page header, state words, location, characters and events, then the parts
// shared with the town state, then everything that depends on the scene. The room comes last, so
// its agreement with the location can be checked only at the end.
std::expected<responses::FieldState, MessageError> decode_field_state(BodyReader& in) {
    responses::FieldState out;
    OSTWEND_PROTOCOL_TRY(page, read_state_page_header(in));
    out.page = *page;
    OSTWEND_PROTOCOL_TRY(state_b, in.read_u64());
    out.state_b = *state_b;
    OSTWEND_PROTOCOL_TRY(state_c_tag, in.read_tag());
    // state_c takes up bytes only when its tag is set; otherwise state_d's location prefix follows
    // directly.
    if (*state_c_tag) {
        OSTWEND_PROTOCOL_TRY(state_c, in.read_u64());
        out.state_c = *state_c;
    }
    OSTWEND_PROTOCOL_TRY(location, read_area_location(in));
    out.location = *location;
    OSTWEND_PROTOCOL_TRY(state_d, in.read_u64());
    out.state_d = *state_d;
    OSTWEND_PROTOCOL_TRY(flag_a, in.read_flag());
    OSTWEND_PROTOCOL_TRY(flag_b, in.read_flag());
    OSTWEND_PROTOCOL_TRY(flag_c, in.read_flag());
    out.flag_a = *flag_a;
    out.flag_b = *flag_b;
    out.flag_c = *flag_c;
    OSTWEND_PROTOCOL_TRY(characters, admission_read_counted<CharacterRecord>(in, FIELD_PAGE_MAX_CHARACTERS,
                                                                              decode_character_record));
    out.characters = std::move(*characters);
    OSTWEND_PROTOCOL_TRY(events, decode_field_events(in));
    out.events = std::move(*events);
    OSTWEND_PROTOCOL_TRY(parts, admission_read_state_parts(in, out));
    // A reference into out, so the location must not be changed while the decoders below still use
    // it.
    const AreaScene& scene = out.location.scene;
    OSTWEND_PROTOCOL_TRY(objects, admission_read_field_objects(in, scene, out));
    OSTWEND_PROTOCOL_TRY(object_page, decode_dungeon_object_page(in, scene));
    out.object_page = std::move(*object_page);
    OSTWEND_PROTOCOL_TRY(markers, decode_markers(in, scene));
    out.markers = std::move(*markers);
    OSTWEND_PROTOCOL_TRY(dungeon_markers, decode_dungeon_markers(in, scene));
    out.dungeon_markers = std::move(*dungeon_markers);
    OSTWEND_PROTOCOL_TRY(tail_flag_a, in.read_flag());
    OSTWEND_PROTOCOL_TRY(tail_flag_b, in.read_flag());
    out.tail_flag_a = *tail_flag_a;
    out.tail_flag_b = *tail_flag_b;
    OSTWEND_PROTOCOL_TRY(number, in.read_u8());
    // The wire value is one higher than the stored one, which leaves 0 free to mean none: 1 to 3
    // are stored as 0 to 2, and 4 or more is refused.
    if (*number > 3) return std::unexpected(MessageError::InvalidValue);
    if (*number != 0) out.number = static_cast<std::uint8_t>(*number - 1);
    OSTWEND_PROTOCOL_TRY(player_state, read_player_state_block(in));
    out.player_state = std::move(*player_state);
    OSTWEND_PROTOCOL_TRY(room, read_optional_room_admission(in));
    out.room = std::move(*room);
    // A dungeon location without its room, or a room sent for another scene, rejects the whole
    // answer even though each part decoded on its own.
    if (!is_consistent_field_location(out.location, out.room)) return std::unexpected(MessageError::InvalidValue);
    return out;
}

}  // namespace ostwend::protocol

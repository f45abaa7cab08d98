/*
 * Reads, writes and checks places in the world. A location in a message body goes through
 * BodyReader and fails with a MessageError, while a room admission goes through its own cursor and
 * fails with a fixed text. The admission decoder fills the whole record first and then has it
 * judged by the same validity check that is open to other callers. Position, admission and object
 * entry checks share the small range helpers at the top, so a changed bound there affects all of
 * them.
 */
#include "protocol/admission/location.hpp"
#include "protocol/expected_try.hpp"

#include "protocol/codec/pose.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>

namespace ostwend::protocol {

namespace {

// Bounds the magnitude of each coordinate; the two extents narrow only x and y, so z may be
// negative.
constexpr float LOCATION_COORDINATE_LIMIT = 100000.0f;
constexpr float LOCATION_SURFACE_EXTENT = 48000.0f;
constexpr float LOCATION_DUNGEON_EXTENT = 60000.0f;
// The bit patterns of 1.0f and 2.0f. Comparing bits demands the exact value and lets no NaN
// through.
constexpr std::uint32_t LOCATION_ONE_BITS = 0x3F800000u;
constexpr std::uint32_t LOCATION_TWO_BITS = 0x40000000u;

// The fields are unsigned, so upper bounds suffice: index 0 to 2, floor 0 to 9, room 0 to 14.
bool location_dungeon_fields_valid(const Dungeon& d) { return d.index <= 2 && d.floor <= 9 && d.room <= 14; }

// [0, extent) for dungeons; written so that NaN fails.
bool location_in_dungeon_extent(float v) { return v >= 0.0f && v < LOCATION_DUNGEON_EXTENT; }

bool location_dungeon_point_valid(float x, float y, float z) {
    return is_bounded_coordinate(x) && is_bounded_coordinate(y) && is_bounded_coordinate(z) &&
           location_in_dungeon_extent(x) && location_in_dungeon_extent(y);
}

// An absent group counts as finite, so callers need not test for presence first.
bool location_group_finite(const std::optional<std::array<float, 4>>& group) {
    if (!group) return true;
    for (const float v : *group)
        if (!is_finite_bits(v)) return false;
    return true;
}

// The views refer to string literals, which live as long as the program, so they can be returned
// as errors without a copy.
constexpr std::string_view ADMISSION_TRUNCATED = "truncated dungeon room admission";
constexpr std::string_view ADMISSION_NOT_DUNGEON = "room admission requires dungeon identity";
constexpr std::string_view ADMISSION_BAD_FLAG = "invalid dungeon room flag";
constexpr std::string_view ADMISSION_TOO_MANY_DOORS = "too many room doors";
constexpr std::string_view ADMISSION_BAD_ARENA = "invalid boss arena variant";
constexpr std::string_view ADMISSION_INVALID = "invalid dungeon room admission";

// Big-endian cursor over the admission bytes; a short read is the truncation text.
class AdmissionCursor {
public:
    explicit AdmissionCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::expected<std::uint64_t, std::string_view> take(std::size_t width) {
        // The position never passes the end, so this subtraction cannot wrap. A short read leaves
        // the position where it was.
        if (bytes_.size() - at_ < width) return std::unexpected(ADMISSION_TRUNCATED);
        std::uint64_t v = 0;
        // The width must be at most 8, or the leading bytes would be shifted out. The bytes 01 02
        // give 1, then 1 * 256 + 2 = 258.
        for (std::size_t i = 0; i < width; ++i) v = (v << 8) | bytes_[at_ + i];
        at_ += width;
        return v;
    }
    // Takes over any bit pattern, NaN and infinity included; is_valid_room_admission refuses those
    // once the record is complete.
    std::expected<float, std::string_view> f32() {
        auto v = take(4);
        if (!v) return std::unexpected(v.error());
        return std::bit_cast<float>(static_cast<std::uint32_t>(*v));
    }
    std::expected<bool, std::string_view> flag() {
        auto v = take(1);
        if (!v) return std::unexpected(v.error());
        if (*v > 1) return std::unexpected(ADMISSION_BAD_FLAG);
        return *v == 1;
    }
    // A presence flag, followed by four floats only if it is 1, so the group takes 1 or 17 bytes.
    // Success with an empty optional means absent, which is not an error.
    std::expected<std::optional<std::array<float, 4>>, std::string_view> optional_group() {
        auto present = flag();
        if (!present) return std::unexpected(present.error());
        if (!*present) return std::optional<std::array<float, 4>>{};
        std::array<float, 4> group{};
        for (float& v : group) {
            auto f = f32();
            if (!f) return std::unexpected(f.error());
            v = *f;
        }
        return group;
    }
    bool at_end() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// The mask drops the sign; 0x7F7FFFFF is the largest finite float. Infinity is 0x7F800000 and
// every NaN lies above that, so one integer comparison excludes both.
bool is_finite_bits(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu) <= 0x7F7FFFFFu; }

bool is_bounded_coordinate(float value) {
    return is_finite_bits(value) && std::fabs(value) <= LOCATION_COORDINATE_LIMIT;
}

std::expected<AreaLocation, MessageError> read_area_location(BodyReader& reader) {
    // This one test makes the four unchecked dereferences below valid. The epoch is tested
    // separately, so a bad scene followed by a cut epoch reports InvalidValue, not Truncated.
    if (reader.remaining() < 4) return std::unexpected(MessageError::Truncated);
    // A braced list reads its four bytes in order.
    const std::array<std::uint8_t, 4> b{*reader.read_u8(), *reader.read_u8(), *reader.read_u8(), *reader.read_u8()};
    AreaScene scene;
    switch (b[0]) {
        case AREA_WIRE_SURFACE:
            // Bytes that a scene does not use must be zero, so each scene has exactly one wire
            // form and append_area_location reproduces the bytes that were read.
            if (b[1] != 0 || b[2] != 0 || b[3] != 0) return std::unexpected(MessageError::InvalidValue);
            scene = Surface{};
            break;
        case AREA_WIRE_DUNGEON: {
            const Dungeon d{b[1], b[2], b[3]};
            if (!location_dungeon_fields_valid(d)) return std::unexpected(MessageError::InvalidValue);
            scene = d;
            break;
        }
        case AREA_WIRE_HOLY_GROUND:
            if (b[1] > 1 || b[2] != 0 || b[3] != 0) return std::unexpected(MessageError::InvalidValue);
            scene = HolyGround{b[1]};
            break;
        default: return std::unexpected(MessageError::InvalidValue);
    }
    auto epoch = reader.read_u32();
    if (!epoch) return std::unexpected(epoch.error());
    return AreaLocation{scene, *epoch};
}

// Writes AREA_LOCATION_BYTES bytes in the form read_area_location takes. Dungeon 2, floor 9, room
// 14 with epoch 7 becomes 01 02 09 0E 00 00 00 07. Nothing is checked here: a floor of 10 would be
// written and then refused by the reader.
void append_area_location(std::vector<std::uint8_t>& out, const AreaLocation& location) {
    std::visit(
        [&out](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Surface>) {
                for (const std::uint8_t v : {AREA_WIRE_SURFACE, std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}})
                    append_u8(out, v);
            } else if constexpr (std::is_same_v<S, Dungeon>) {
                for (const std::uint8_t v : {AREA_WIRE_DUNGEON, s.index, s.floor, s.room}) append_u8(out, v);
            } else {
                for (const std::uint8_t v : {AREA_WIRE_HOLY_GROUND, s.section, std::uint8_t{0}, std::uint8_t{0}})
                    append_u8(out, v);
            }
        },
        location.scene);
    append_u32(out, location.epoch);
}

std::string describe_area_location(const AreaLocation& location) {
    const std::string scene = std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            // The doubled braces in the formats below are fmt's escape for literal ones.
            if constexpr (std::is_same_v<S, Surface>) return "Surface";
            else if constexpr (std::is_same_v<S, HolyGround>) return fmt::format("HolyGround {{ section: {} }}", s.section);
            else return fmt::format("Dungeon {{ index: {}, floor: {}, room: {} }}", s.index, s.floor, s.room);
        },
        location.scene);
    return fmt::format("AreaLocation {{ scene: {}, epoch: {} }}", scene, location.epoch);
}

// The scene's own fields are checked again, because a scene may be built in memory without passing
// through read_area_location.
bool validate_location_position(const AreaScene& scene, const Position& p) {
    if (const auto* h = std::get_if<HolyGround>(&scene); h && h->section > 1) return false;
    if (const auto* d = std::get_if<Dungeon>(&scene); d && !location_dungeon_fields_valid(*d)) return false;
    if (!is_bounded_coordinate(p.x) || !is_bounded_coordinate(p.y) || !is_bounded_coordinate(p.z)) return false;
    if (std::holds_alternative<Surface>(scene))
        return p.x >= 0.0f && p.x <= LOCATION_SURFACE_EXTENT && p.y >= 0.0f && p.y <= LOCATION_SURFACE_EXTENT;
    if (std::holds_alternative<Dungeon>(scene)) return location_in_dungeon_extent(p.x) && location_in_dungeon_extent(p.y);
    // Holy ground has no extent of its own: the coordinate bound alone applies, so negative x and
    // y pass.
    return true;
}

bool is_valid_pose(float x, float y, float z, float facing) {
    return check_pose(Pose{.x = x, .y = y, .z = z, .facing = facing});
}

bool doors_are_finite(std::span<const RoomDoor> doors) {
    for (const RoomDoor& door : doors)
        if (!location_group_finite(door.first) || !location_group_finite(door.second)) return false;
    return true;
}

// Holds the rules that span several fields, so it needs the complete record. Dungeon index 2 must
// have a boss arena of 0 or 1 and no arrival; indices 0 and 1 must have no arena and may have an
// arrival.
bool is_valid_room_admission(const DungeonRoomAdmission& a) {
    const auto* d = std::get_if<Dungeon>(&a.location.scene);
    if (d == nullptr || !location_dungeon_fields_valid(*d)) return false;
    if (!location_dungeon_point_valid(a.position.x, a.position.y, a.position.z)) return false;
    if (!is_finite_bits(a.facing)) return false;
    switch (a.room_kind) {
        case 0: case 1: case 2: case 3: case 8: case 10: break;
        default: return false;
    }
    if (a.arrival) {
        // The fourth value must be exactly 1.0; a float one bit away from it is refused.
        if (std::bit_cast<std::uint32_t>(a.arrival->w) != LOCATION_ONE_BITS) return false;
        if (!location_dungeon_point_valid(a.arrival->x, a.arrival->y, a.arrival->z)) return false;
        if (d->index == 2) return false;
    }
    if (d->index == 2) {
        if (!a.boss_arena || *a.boss_arena > 1) return false;
    } else if (a.boss_arena) {
        return false;
    }
    // The wire word is read as signed, so 0x8000 and above arrive here as negative numbers.
    if (a.room_word < 0) return false;
    // The decoder has already capped its count, but a record built elsewhere may hold more doors.
    return a.doors.size() <= ROOM_DOOR_LIMIT && doors_are_finite(a.doors);
}

// Range errors in the dungeon fields surface only in the final check: floor 10 gives the general
// invalid text, and only if the rest of the record can be read.
std::expected<DungeonRoomAdmission, std::string_view> decode_room_admission(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::unexpected(ADMISSION_TRUNCATED);
    if (bytes[0] != AREA_WIRE_DUNGEON) return std::unexpected(ADMISSION_NOT_DUNGEON);
    // The cursor starts behind the four scene bytes, so its first read is the epoch.
    AdmissionCursor c(bytes.subspan(4));
    DungeonRoomAdmission a;
    a.location.scene = Dungeon{bytes[1], bytes[2], bytes[3]};
    OSTWEND_PROTOCOL_TRY(epoch, c.take(4));
    a.location.epoch = static_cast<std::uint32_t>(*epoch);
    for (float* v : {&a.position.x, &a.position.y, &a.position.z, &a.facing}) {
        OSTWEND_PROTOCOL_TRY(f, c.f32());
        *v = *f;
    }
    OSTWEND_PROTOCOL_TRY(value, c.take(8));
    a.room_value = *value;
    OSTWEND_PROTOCOL_TRY(word, c.take(2));
    a.room_word = static_cast<std::int16_t>(static_cast<std::uint16_t>(*word));
    OSTWEND_PROTOCOL_TRY(kind, c.take(1));
    a.room_kind = static_cast<std::uint8_t>(*kind);
    for (auto& param : a.room_params) {
        OSTWEND_PROTOCOL_TRY(p, c.take(4));
        param = static_cast<std::uint32_t>(*p);
    }
    OSTWEND_PROTOCOL_TRY(room_flag, c.flag());
    a.room_flag = *room_flag;
    OSTWEND_PROTOCOL_TRY(door_count, c.take(1));
    // Tested before the resize, so the count byte can never cause more than four doors to be
    // allocated.
    if (*door_count > ROOM_DOOR_LIMIT) return std::unexpected(ADMISSION_TOO_MANY_DOORS);
    a.doors.resize(static_cast<std::size_t>(*door_count));
    for (RoomDoor& door : a.doors) {
        // The words come first on the wire although RoomDoor declares them after the two groups.
        // Follow the wire order here, not the member order.
        for (auto& w : door.words) {
            OSTWEND_PROTOCOL_TRY(v, c.take(4));
            w = static_cast<std::uint32_t>(*v);
        }
        OSTWEND_PROTOCOL_TRY(first, c.optional_group());
        door.first = *first;
        OSTWEND_PROTOCOL_TRY(second, c.optional_group());
        door.second = *second;
        OSTWEND_PROTOCOL_TRY(door_flag, c.flag());
        door.door_flag = *door_flag;
    }
    OSTWEND_PROTOCOL_TRY(arrival, c.optional_group());
    // The first star unwraps the read result, the second the optional group inside it.
    if (*arrival) a.arrival = RoomPose{(**arrival)[0], (**arrival)[1], (**arrival)[2], (**arrival)[3]};
    OSTWEND_PROTOCOL_TRY(arena, c.take(1));
    // 0 and 1 name an arena and 255 means none, leaving the optional empty. Whether an arena is
    // allowed at all depends on the dungeon index and is decided by the final check.
    if (*arena <= 1) a.boss_arena = static_cast<std::uint8_t>(*arena);
    else if (*arena != 255) return std::unexpected(ADMISSION_BAD_ARENA);
    // The record must fill the input exactly. Without doors and arrival it is 55 bytes long, so a
    // 56th byte makes it fail.
    if (!c.at_end()) return std::unexpected(ADMISSION_INVALID);
    if (!is_valid_room_admission(a)) return std::unexpected(ADMISSION_INVALID);
    return a;
}

// Only the dungeon index must agree with the scene. Floor and room are merely range checked, so an
// entry may lie in another room than the scene's.
bool validate_dungeon_object_entry(const DungeonObjectEntry& e, const AreaScene& scene) {
    const auto* d = std::get_if<Dungeon>(&scene);
    if (d == nullptr || d->index > 2 || e.index != d->index) return false;
    if (e.floor > 9 || e.room > 14) return false;
    if (e.id == 0) return false;
    const std::uint32_t w = std::bit_cast<std::uint32_t>(e.w);
    // Kinds 0 to 5 may have a w of 1.0 or 2.0, the kinds listed next only 1.0. Any other kind,
    // such as 6 or 45, is refused whatever its w.
    if (e.kind <= 5) {
        if (w != LOCATION_ONE_BITS && w != LOCATION_TWO_BITS) return false;
    } else if (e.kind == 17 || e.kind == 20 || (e.kind >= 38 && e.kind <= 44)) {
        if (w != LOCATION_ONE_BITS) return false;
    } else {
        return false;
    }
    return location_dungeon_point_valid(e.x, e.y, e.z);
}

}  // namespace ostwend::protocol

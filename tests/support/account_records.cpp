/*
 * Makes test data for the protocol's account, area, field and town records: encoders that write a
 * record's bytes by hand, and builders that fill a record from a seed or with fixed samples. The
 * encoders append big-endian fields to a growing buffer, and larger bodies are put together from
 * the smaller records. The builders keep to the value ranges and the links between fields that the
 * records need, so that an encoded record can be decoded and compared. Fields must be written in
 * wire order. The order of the random draws matters too: a draw added in the middle changes what
 * follows it for the same seed.
 */
#include "support/account_records.hpp"

#include "protocol/identity/member_code.hpp"

#include <algorithm>
#include <bit>
#include <span>
#include <string>
#include <initializer_list>
#include <random>
#include <tuple>
#include <utility>

namespace ostwend::support {

namespace {

// Eight digits of the number and a placeholder check symbol: "1234-5678-0".
std::string account_record_member_digits(std::uint32_t number) {
    // The modulo keeps the number to eight digits and the insert pads it with zeros, so 1234
    // becomes "0000-1234-0". The last symbol is replaced by member_code_for.
    std::string digits = std::to_string(number % 100000000u);
    digits.insert(0, 8 - digits.size(), '0');
    return digits.substr(0, 4) + "-" + digits.substr(4) + "-0";
}

// A writer that only appends. Calls are often chained with the comma operator, which runs them
// from left to right; the order of the bytes depends on that.
struct AccountRecordBytes {
    std::vector<std::uint8_t> out;
    // Just the low byte is kept. List counts pass through here as well, so a list written with a
    // one-byte count must not exceed 255 entries.
    void u8(std::uint64_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
    // Writes the lowest width bytes, highest first: 0x0102 with width 2 gives 01 02. The width
    // must be from 0 to 8, since a shift by 64 bits or more is undefined.
    void be(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) u8(v >> (8 * i));
    }
    // The float's bit pattern is written unchanged, so -0.0 stays distinct from 0.0.
    void f32(float v) { be(std::bit_cast<std::uint32_t>(v), 4); }
    // A two-byte length in bytes comes first and no terminator follows. The length field holds at
    // most 65535.
    void text(std::string_view t) {
        be(t.size(), 2);
        for (const char c : t) u8(static_cast<std::uint8_t>(c));
    }
    // No length is written; where the size can vary, the caller has to write a count first.
    void bytes(std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    void tag(bool present) { u8(present ? 1 : 0); }
    // One presence byte, followed by the 16 bytes of the four floats when the group is there.
    void group(const std::optional<std::array<float, 4>>& g) {
        u8(g ? 1 : 0);
        if (g)
            for (const float v : *g) f32(v);
    }
};

// The record takes eight bytes for each scene: a tag, three scene bytes and the epoch. Scenes with
// fewer values pad with zeros. Dungeon 2, floor 9, room 14 with epoch 1 gives 01 02 09 0E 00 00 00
// 01. The surface is the case left over and has tag 0.
void account_record_location(AccountRecordBytes& b, const protocol::AreaLocation& location) {
    if (const auto* d = std::get_if<protocol::Dungeon>(&location.scene)) {
        b.u8(1), b.u8(d->index), b.u8(d->floor), b.u8(d->room);
    } else if (const auto* h = std::get_if<protocol::HolyGround>(&location.scene)) {
        b.u8(2), b.u8(h->section), b.u8(0), b.u8(0);
    } else {
        b.u8(0), b.u8(0), b.u8(0), b.u8(0);
    }
    b.be(location.epoch, 4);
}

}  // namespace

std::vector<std::uint8_t> encode_area_location_record(const protocol::AreaLocation& location) {
    AccountRecordBytes b;
    account_record_location(b, location);
    return b.out;
}

// Starts with the eight location bytes. The doors make the length vary, so whoever embeds this
// record writes its size in front, as encode_optional_room_admission does.
std::vector<std::uint8_t> encode_room_admission_record(const protocol::DungeonRoomAdmission& a) {
    AccountRecordBytes b;
    account_record_location(b, a.location);
    b.f32(a.position.x), b.f32(a.position.y), b.f32(a.position.z), b.f32(a.facing);
    b.be(a.room_value, 8);
    b.be(static_cast<std::uint16_t>(a.room_word), 2);
    b.u8(a.room_kind);
    for (const auto p : a.room_params) b.be(p, 4);
    b.u8(a.room_flag ? 1 : 0);
    // The door count is on the wire, but the number of words in a door and of room parameters is
    // not: those arrays have a fixed size.
    b.u8(a.doors.size());
    for (const auto& door : a.doors) {
        for (const auto w : door.words) b.be(w, 4);
        b.group(door.first);
        b.group(door.second);
        b.u8(door.door_flag ? 1 : 0);
    }
    b.u8(a.arrival ? 1 : 0);
    if (a.arrival) b.f32(a.arrival->x), b.f32(a.arrival->y), b.f32(a.arrival->z), b.f32(a.arrival->w);
    // There is no presence byte here. The value 255 stands for no boss arena, so it cannot also be
    // an arena's number.
    b.u8(a.boss_arena ? *a.boss_arena : 255);
    return b.out;
}

// Fills a room whose fields agree with each other. The helper below(n) gives 0 to n - 1 and needs
// n above zero.
protocol::DungeonRoomAdmission random_room_admission(std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto extent = [&] { return std::uniform_real_distribution<float>(0.0f, 59999.0f)(rng); };
    auto any = [&] { return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng); };
    protocol::DungeonRoomAdmission a;
    const auto index = static_cast<std::uint8_t>(below(3));
    a.location = {protocol::Dungeon{index, static_cast<std::uint8_t>(below(10)), static_cast<std::uint8_t>(below(15))},
                  static_cast<std::uint32_t>(rng())};
    // Values in a braced list are evaluated from left to right, so x, y and z take their draws in
    // that order. The third coordinate has a range of its own and may be negative.
    a.position = {extent(), extent(), std::uniform_real_distribution<float>(-100000.0f, 100000.0f)(rng)};
    a.facing = any();
    a.room_value = (static_cast<std::uint64_t>(rng()) << 32) | rng();
    // Staying under 32768 keeps the signed word from turning negative.
    a.room_word = static_cast<std::int16_t>(below(32768));
    // The room kinds have gaps, so one is picked from a list. The 6 in the draw must match the
    // list's length.
    constexpr std::uint8_t kinds[] = {0, 1, 2, 3, 8, 10};
    a.room_kind = kinds[below(6)];
    for (auto& p : a.room_params) p = static_cast<std::uint32_t>(rng());
    a.room_flag = below(2) == 1;
    // Between none and four doors. Each of a door's two float groups is there about half of the
    // time, so the presence bytes take both values.
    a.doors.resize(below(5));
    for (auto& door : a.doors) {
        for (auto& w : door.words) w = static_cast<std::uint32_t>(rng());
        if (below(2)) door.first = std::array<float, 4>{any(), any(), any(), any()};
        if (below(2)) door.second = std::array<float, 4>{any(), any(), any(), any()};
        door.door_flag = below(2) == 1;
    }
    // Dungeon index 2 gets a boss arena and no arrival pose; the other indexes get no arena and an
    // arrival about half of the time. sample_field_state keeps to the same split when it moves a
    // room to another location.
    if (index == 2) {
        a.boss_arena = static_cast<std::uint8_t>(below(2));
    } else if (below(2)) {
        a.arrival = protocol::RoomPose{extent(), extent(), 0.5f, 1.0f};
    }
    return a;
}

protocol::AreaLocation random_area_location(std::uint32_t seed) {
    std::mt19937 rng(seed);
    // The epoch is drawn before the scene, so it is the same first draw whichever scene follows.
    const auto epoch = static_cast<std::uint32_t>(rng());
    switch (rng() % 3) {
        case 0: return {protocol::Surface{}, epoch};
        case 1: return {protocol::HolyGround{static_cast<std::uint8_t>(rng() % 2)}, epoch};
        default:
            // The limits are those used in random_room_admission as well: index 0 to 2, floor 0 to
            // 9 and room 0 to 14.
            return {protocol::Dungeon{static_cast<std::uint8_t>(rng() % 3), static_cast<std::uint8_t>(rng() % 10),
                                      static_cast<std::uint8_t>(rng() % 15)},
                    epoch};
    }
}

// A fixed block of numbers is followed by a counted list of tagged entries. This record is also
// the whole body of field event kind 57 and a part of the player state block, so a change of
// layout here reaches those bytes too.
std::vector<std::uint8_t> encode_player_state_record(const protocol::PlayerStateRecord& r) {
    AccountRecordBytes b;
    b.be(r.sequence, 8), b.be(r.revision, 4), b.be(r.player, 4), b.be(r.small_a, 4);
    for (const auto v : r.values_a) b.be(v, 4);
    b.be(r.small_b, 4);
    for (const auto v : r.values_b) b.be(v, 4);
    b.be(r.small_c, 4), b.be(r.choice, 4), b.be(r.flags, 4);
    // Empty slots are skipped and just the filled ones counted. The wire thus does not tell where
    // a gap was: a record with gaps reads back with its entries in other slots.
    // random_player_state fills from the front for that reason.
    std::size_t count = 0;
    for (const auto& slot : r.entries) count += slot ? 1 : 0;
    b.u8(count);
    for (const auto& slot : r.entries) {
        if (!slot) continue;
        if (const auto* e = std::get_if<protocol::PlayerStateEntry0>(&*slot)) b.u8(0), b.u8(e->value);
        if (const auto* e = std::get_if<protocol::PlayerStateEntry5>(&*slot)) b.u8(5), b.u8(e->value);
        if (const auto* e = std::get_if<protocol::PlayerStateEntry6>(&*slot))
            b.u8(6), b.u8(e->small), b.be(e->value, 2);
        if (const auto* e = std::get_if<protocol::PlayerStateEntry1>(&*slot))
            b.u8(1), b.be(e->first, 2), b.be(e->second, 2);
        // Entries 2, 3 and 4 share one base type with the four values. The base pointer lets them
        // share the writing, but it cannot say which entry it came from, so the tag is noted where
        // the type is still known.
        const protocol::PlayerStateEntryQuad* quad = nullptr;
        std::uint8_t tag = 0;
        if (const auto* e = std::get_if<protocol::PlayerStateEntry2>(&*slot)) quad = e, tag = 2;
        if (const auto* e = std::get_if<protocol::PlayerStateEntry3>(&*slot)) quad = e, tag = 3;
        if (const auto* e = std::get_if<protocol::PlayerStateEntry4>(&*slot)) quad = e, tag = 4;
        if (quad) {
            b.u8(tag);
            for (const auto v : quad->values) b.be(v, 4);
        }
    }
    return b.out;
}

protocol::PlayerStateRecord random_player_state(std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    protocol::PlayerStateRecord r;
    r.sequence = (static_cast<std::uint64_t>(rng()) << 32) | rng();
    r.revision = static_cast<std::uint32_t>(rng());
    // Gives 1 to 0xFFFFFFFE, leaving out zero and the highest value.
    r.player = 1 + below(0xFFFFFFFEu);
    r.small_a = below(12);
    for (auto& v : r.values_a) v = static_cast<std::uint32_t>(rng());
    r.small_b = below(8);
    for (auto& v : r.values_b) v = static_cast<std::uint32_t>(rng());
    r.small_c = below(18);
    r.choice = below(30);
    r.flags = below(8);
    // Zero to eight entries, placed from slot 0 upwards without gaps.
    const std::uint32_t filled = below(9);
    for (std::uint32_t i = 0; i < filled; ++i) {
        // The byte, the word and the four quad values are drawn on each pass, whether the chosen
        // entry uses them or not. Moving them into the cases would change the records that
        // existing seeds give.
        const auto byte = static_cast<std::uint8_t>(rng());
        const auto word = static_cast<std::uint16_t>(rng());
        const protocol::PlayerStateEntryQuad quad{{static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng()),
                                                   static_cast<std::uint32_t>(rng()),
                                                   static_cast<std::uint32_t>(rng())}};
        protocol::PlayerStateEntry e;
        switch (below(7)) {
            case 0: e = protocol::PlayerStateEntry0{byte}; break;
            case 1: e = protocol::PlayerStateEntry1{word, static_cast<std::uint16_t>(rng())}; break;
            case 2: e = protocol::PlayerStateEntry2{quad}; break;
            case 3: e = protocol::PlayerStateEntry3{quad}; break;
            case 4: e = protocol::PlayerStateEntry4{quad}; break;
            case 5: e = protocol::PlayerStateEntry5{byte}; break;
            // This entry's first field has its own limit and must stay below 10, so it takes a new
            // draw instead of the byte from above.
            default: e = protocol::PlayerStateEntry6{static_cast<std::uint8_t>(below(10)), word}; break;
        }
        r.entries[i] = e;
    }
    return r;
}

FieldEventBytes& FieldEventBytes::u8(std::uint64_t v) {
    // Keeps the low byte of the value. Each writer returns the object, so that an event can be
    // written as one chain in wire order.
    out.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
// The wider writers are built from the narrower ones, high half first: u32 of 0x01020304 calls u16
// with 0x0102 and then with the whole value, of which the lowest 16 bits, 0x0304, are kept.
FieldEventBytes& FieldEventBytes::u16(std::uint64_t v) { return u8(v >> 8).u8(v); }
FieldEventBytes& FieldEventBytes::u32(std::uint64_t v) { return u16(v >> 16).u16(v); }
FieldEventBytes& FieldEventBytes::u64(std::uint64_t v) { return u32(v >> 32).u32(v); }
FieldEventBytes& FieldEventBytes::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
// Takes a float's bit pattern directly, which allows patterns that a computed float would hardly
// give, NaN among them.
FieldEventBytes& FieldEventBytes::bits(std::uint32_t v) { return u32(v); }
// An actor begins with a tag that also sets the id's width: 0 is followed by a four-byte player
// id, 1 by an eight-byte entity id.
FieldEventBytes& FieldEventBytes::actor_player(std::uint32_t id) { return u8(0).u32(id); }
FieldEventBytes& FieldEventBytes::actor_entity(std::uint64_t id) { return u8(1).u64(id); }
FieldEventBytes& FieldEventBytes::quad(float x, float y, float z, float w) { return f32(x).f32(y).f32(z).f32(w); }
FieldEventBytes& FieldEventBytes::placement(float x, float y, float z, float w) { return quad(x, y, z, w); }
FieldEventBytes& FieldEventBytes::tail(std::optional<std::uint16_t> value) {
    // No tail is the single byte 0. Otherwise the two lowest bits of the value are repeated as
    // bytes of their own. The value 6, binary 110, gives 01, 00 06, 00, 01.
    if (!value) return u8(0);
    return u8(1).u16(*value).u8(*value & 1).u8((*value >> 1) & 1);
}
FieldEventBytes& FieldEventBytes::header(std::uint64_t id, std::uint64_t frame, std::uint8_t kind) {
    // Seventeen bytes come before each event's body: the id, the frame and the kind.
    return u64(id).u64(frame).u8(kind);
}
FieldEventBytes& FieldEventBytes::raw(const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return *this;
}

namespace {

// Draws the fields of one event; every rule is met by what it picks.
struct FieldEventDraw {
    // The generator and the writer sit together because drawing a field also writes it. The order
    // of the calls in a case is therefore the order on the wire.
    std::mt19937 rng;
    FieldEventBytes w;

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    // Both ends are included: range(156, 174) draws below(19) and gives 156 to 174. The low end
    // must not be above the high end.
    std::uint32_t range(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
    std::uint16_t pick(std::initializer_list<std::uint16_t> set) { return *(set.begin() + below(set.size())); }
    bool coin() { return below(2) == 1; }
    float any() { return std::uniform_real_distribution<float>(-5000.0f, 5000.0f)(rng); }
    // The lower bound keeps zero out for fields that must be greater than zero.
    float positive() { return std::uniform_real_distribution<float>(0.001f, 100.0f)(rng); }

    void player() { w.u32(1 + below(0xFFFFFFFEu)); }
    // Setting the lowest bit makes sure that the id is not zero.
    void entity() { w.u64(((static_cast<std::uint64_t>(rng()) << 32) | rng()) | 1u); }
    // Half of the actors are players and half entities. The entity id has bit 1 set and so cannot
    // be zero either.
    void actor() {
        if (coin())
            w.actor_player(1 + below(0xFFFFFFFEu));
        else
            w.actor_entity((static_cast<std::uint64_t>(rng()) << 32) | rng() | 2u);
    }
    void flag() { w.u8(below(2)); }
    // The last component is 1 or 2 and is not drawn freely like the other three.
    void placement() { w.placement(any(), any(), any(), coin() ? 1.0f : 2.0f); }
    void finite3() { w.f32(any()).f32(any()).f32(any()); }
    void finite4() { finite3(), w.f32(any()); }
    // The 32 bits are random, so the result may be infinite or NaN. NaN is not equal to itself, so
    // such fields are better compared as bytes.
    void raw_float() { w.bits(static_cast<std::uint32_t>(rng())); }
    void tail() { w.tail(coin() ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(rng())) : std::nullopt); }
    void skill(std::uint16_t s) { w.u16(s); }
    void word() { w.u16(rng()); }
    void words(int n) {
        for (int i = 0; i < n; ++i) word();
    }
    // Covers two neighbouring skills, an odd one and the even one after it, each with its own
    // limit for the variant byte. With (219, 32, 128), skill 219 gets 0 to 31 and skill 220 gets 0
    // to 127.
    void span_kind(std::uint16_t odd, std::uint32_t odd_limit, std::uint32_t even_limit) {
        entity();
        const bool even = coin();
        skill(even ? odd + 1 : odd);
        w.u8(below(even ? even_limit : odd_limit));
        placement(), placement(), raw_float(), raw_float();
    }
    void entity_placement_flag() { entity(), placement(), flag(); }
    // With nonzero set, the word is 1 to 0xFFFF; otherwise zero can occur too.
    void player_placement_value(bool nonzero) { player(), placement(), w.u16(nonzero ? 1 + below(0xFFFF) : rng()); }
};

// Writes the body that belongs to the kind; the header must already be in the buffer. A kind
// without a case, such as 21, adds nothing. Where one field limits another, the first choice is
// kept in a local so that both fields are written to match.
void field_event_draw_body(FieldEventDraw& d, std::uint8_t kind) {
    auto& w = d.w;
    switch (kind) {
        case 0: d.player(), d.entity(); break;
        case 1: d.player(), d.entity(), d.placement(), d.tail(); break;
        case 2: d.player(), d.player(), w.u64(d.rng()), d.finite4(); break;
        case 3: d.player(), w.u8(d.below(15)).u16(d.rng()); break;
        case 4: d.entity(), d.actor(), d.placement(), w.u8(d.below(6)), d.tail(); break;
        case 5: d.entity(), d.player(), w.u8(d.below(6)), d.entity(), w.u16(d.range(256, 768)); break;
        case 6: {
            d.entity(), d.actor(), d.actor(), d.flag(), d.placement(), d.skill(d.range(156, 174));
            // The three outcomes are 0 for neither flag, 1 for the first and 2 for the second. Two
            // separate coins could set both.
            const std::uint32_t both = d.below(3);  // flag_b and flag_c never both set
            w.u8(both == 1).u8(both == 2);
            break;
        }
        case 7: d.player_placement_value(true), d.flag(); break;
        case 8: d.player_placement_value(true); break;
        case 9: {
            d.entity();
            // The choice is remembered because the skill at the end of the body depends on it.
            const bool player = d.coin();
            if (player)
                w.actor_player(1 + d.below(1000));
            else
                w.actor_entity(1 + d.below(1000));
            d.actor(), d.placement();
            const std::uint32_t choice = d.below(3);
            // 289 only with a player as the first actor
            d.skill(choice == 0 ? d.range(6, 149) : choice == 1 ? d.pick({193, 240, 288, 291, 292}) : player ? 289 : 6);
            break;
        }
        case 10:
        case 43: d.player_placement_value(false); break;
        case 11: d.entity(), d.entity(), w.u8(d.below(6)), d.entity(), w.u16(d.range(256, 768)); break;
        case 12:
            d.entity(), d.actor(), d.actor(), d.flag(), d.placement();
            d.skill(d.pick({175, 177, 181, 192, 296, 303}));
            break;
        case 13: {
            // The id and the skill go together: either both are zero, or the id is at least 7 and
            // the skill is one of three.
            const bool none = d.coin();
            w.u64(none ? 0 : 7 + d.below(1000));
            d.actor(), d.placement(), w.u32(1 + d.below(0xFFFFFFFEu));
            d.skill(none ? 0 : d.pick({150, 155, 295}));
            break;
        }
        case 14: {
            d.entity();
            const bool player = d.coin();
            if (player)
                w.actor_player(5);
            else
                w.actor_entity(5);
            // Half of the time the value is negative zero, written as 80 00 00 00. A decoder that
            // dropped the sign would give different bytes when the event is written back.
            w.f32(d.coin() ? -0.0f : d.positive());
            d.placement(), w.f32(d.any()), d.placement();
            // Skill 289 again needs a player as the actor, so the coin is tossed only in that
            // case.
            d.skill(player && d.coin() ? 289 : d.pick({205, 208, 221, 254, 288, 291, 292}));
            break;
        }
        case 15: d.entity(), d.actor(), d.placement(), d.skill(d.pick({205, 224, 237, 272, 285, 291})); break;
        case 16:
            d.entity(), d.actor(), d.actor(), d.placement(), d.skill(d.pick({193, 194, 225, 226, 257, 258, 273, 274}));
            d.finite3(), d.finite3(), w.f32(d.any()), d.words(3);
            break;
        case 17: {
            d.entity();
            const std::uint16_t s = d.pick({213, 214, 233, 234, 245, 246, 265, 266, 277, 278});
            // The limit follows the skill's parity: odd skills take 0 to 7, even ones 0 to 15. The
            // two long numbers of this kind stay under 0x80000000 and so fit a signed 32-bit
            // field.
            d.skill(s), w.u16(d.below(s % 2 == 1 ? 8 : 16));
            d.finite3(), d.finite3(), w.u32(d.below(0x80000000u)), w.u32(d.below(0x80000000u));
            break;
        }
        case 18:
            d.entity(), d.skill(d.pick({213, 214, 233, 278})), w.u8(d.below(4)), d.placement(), d.placement();
            break;
        case 19: {
            // The second number is above the first by at least one, so the two are in order and
            // cannot be equal.
            const std::uint32_t a = 1 + d.below(1000);
            w.u32(a).u32(a + 1 + d.below(1000)), d.placement(), d.tail();
            break;
        }
        case 20: d.entity(), d.actor(), d.placement(), d.skill(d.range(178, 180)); break;
        case 22: {
            d.entity();
            const std::uint16_t s = d.pick({215, 216, 235, 236, 247, 248, 267, 268, 279, 280});
            // Four of the skills have a second byte from 0 to 3; for the others it must be 0. The
            // first byte depends on parity, up to 7 for odd skills and 23 for even ones.
            const bool wide = s == 215 || s == 216 || s == 247 || s == 248;
            d.skill(s), w.u8(d.below(s % 2 == 1 ? 8 : 24)), w.u8(wide ? d.below(4) : 0);
            d.placement(), d.raw_float(), d.raw_float(), d.raw_float();
            break;
        }
        case 23:
        case 25:
        case 28:
        case 30:
        case 32:
        case 34: d.entity_placement_flag(); break;
        case 24: {
            d.entity();
            // Both limits are exclusive, so {228, 15, 1} allows variants 0 to 14 and just 0 as the
            // second byte.
            struct Bound {
                std::uint16_t skill;
                std::uint32_t variants;
                std::uint32_t subvariants;
            };
            constexpr Bound bounds[] = {{195, 8, 4},  {196, 15, 4}, {227, 8, 1}, {228, 15, 1}, {275, 8, 1},
                                        {276, 15, 1}, {223, 15, 4}, {259, 3, 1}, {260, 8, 1}};
            // The 9 is the number of rows above. A new row needs a higher number here, or it would
            // not be drawn.
            const Bound& b = bounds[d.below(9)];
            d.skill(b.skill), w.u8(d.below(b.variants)), w.u8(d.below(b.subvariants));
            for (int i = 0; i < 5; ++i) d.placement();
            break;
        }
        case 26:
            d.entity(), d.skill(d.pick({203, 204, 219, 220, 251, 252, 283, 284})), w.u8(0).u8(0), d.placement();
            // This part is fixed and takes no draws: three zeros and a one, then the value 1.
            w.quad(0.0f, 0.0f, 0.0f, 1.0f).f32(1.0f);
            break;
        case 27: d.span_kind(219, 32, 128); break;
        case 29: d.span_kind(207, 48, 96); break;
        case 31: d.span_kind(239, 10, 40); break;
        case 33: d.span_kind(223, 4, 40); break;
        case 35: {
            d.entity();
            struct Bound {
                std::uint16_t skill;
                std::uint32_t variants;
            };
            constexpr Bound bounds[] = {{255, 8}, {256, 96}, {271, 20}, {272, 28}, {287, 16}, {288, 18}};
            // Has to match the six rows of the table, as in kind 24.
            const Bound& b = bounds[d.below(6)];
            d.skill(b.skill), w.u8(d.below(b.variants)), d.placement(), d.placement();
            // Skills 255 and 256 may carry one more placement behind a presence byte. For the
            // others the byte is 0, and no coin is tossed because the first test already fails.
            if (b.skill <= 256 && d.coin())
                w.u8(1), d.placement();
            else
                w.u8(0);
            d.raw_float(), d.raw_float();
            break;
        }
        case 36: d.entity(), d.placement(), d.placement(), d.flag(); break;
        case 37: d.entity(), d.skill(d.pick({203, 204, 251, 252, 283, 284})), d.placement(), d.placement(); break;
        case 38:
            d.entity(), d.placement(), d.flag();
            if (d.coin())
                w.u8(1).u32(d.rng());
            else
                w.u8(0);
            break;
        case 39: d.entity(), d.skill(d.pick({199, 200, 211, 212, 231, 232, 243, 244, 263, 264})), d.placement(); break;
        case 40: d.entity(), d.placement(), d.flag(), d.flag(); break;
        case 41: d.entity(), d.placement(), d.skill(d.pick({150, 153, 155, 295})); break;
        case 42: d.entity(), d.placement(), w.u8(d.pick({3, 4, 10})), w.u16(1 + d.below(0xFFFF)); break;
        case 44:
            d.player(), d.skill(d.pick({6, 100, 289, 291, 292, 295, 303})), d.flag(), w.f32(d.positive());
            d.placement();
            break;
        case 45: d.entity(), d.actor(), w.u16(d.pick({2, 5, 7, 0xFFFF})), w.f32(d.positive()), d.placement(); break;
        case 46: {
            d.entity(), d.actor(), d.actor(), d.placement();
            // Just the third component of this quad varies. The next quad repeats one factor, 1, 2
            // or 3.5, three times and ends in zero.
            w.quad(0.0f, 0.0f, d.any(), 0.0f);
            const std::uint32_t which = d.below(3);
            const float s = which == 0 ? 1.0f : which == 1 ? 2.0f : 3.5f;
            w.quad(s, s, s, 0.0f), d.placement();
            break;
        }
        case 47: d.actor(), d.actor(), d.placement(), d.finite3(), w.f32(0.0f), d.finite3(), w.f32(0.0f); break;
        case 48: d.actor(), w.u8(d.pick({1, 2, 3, 4, 7, 8, 9, 10, 16, 17, 18, 20})); break;
        case 49: d.player(), d.placement(); break;
        case 50: d.entity(), d.actor(), d.placement(); break;
        case 51: {
            d.entity(), d.player(), d.placement();
            // The flag decides which words are allowed: 156 or 162 when it is set, 1 to 9999 when
            // it is not. The coin is stored so that both fields agree.
            const bool condition = d.coin();
            w.u8(condition ? 1 : 0).u16(condition ? d.pick({156, 162}) : d.range(1, 9999)), d.flag();
            break;
        }
        case 52: d.entity(), d.player(), d.placement(), d.flag(); break;
        case 53: d.entity(), d.placement(); break;
        case 54: d.player(), d.flag(); break;
        case 55: {
            d.entity(), d.player(), d.skill(d.range(6, 149));
            // Two forms of the same six bytes: the word 2 with a number from 0 to 12, or the word
            // 0x8002 with the number 0.
            if (d.coin())
                w.u16(2).u32(d.below(13));
            else
                w.u16(0x8002).u32(0);
            d.placement();
            break;
        }
        case 56: d.entity(), d.placement(), d.placement(), w.u8(d.below(3)); break;
        case 57: w.raw(encode_player_state_record(random_player_state(d.rng()))); break;
        case 58: w.u8(d.pick({45, 46, 47, 48, 51})), d.placement(); break;
        // The third value is one of two extremes, plus or minus 100000, while its neighbours vary
        // freely.
        case 59: d.flag(), w.f32(d.any()).f32(d.any()).f32(d.coin() ? 100000.0f : -100000.0f).f32(d.any()); break;
        case 60: d.entity(), d.player(), d.skill(d.pick({187, 192, 296, 303})), d.placement(); break;
        case 61: d.entity(), d.entity(), d.player(), d.skill(d.pick({187, 190, 300})), d.placement(); break;
        case 62: d.entity(), d.player(), d.placement(); break;
        case 63: d.actor(), d.actor(), w.u8(d.below(5)), w.f32(d.positive()), d.placement(); break;
        case 64:
            // The value -1 goes out as FF FF; otherwise the word is 0 to 29999.
            d.actor(), w.u8(d.range(19, 21)), w.u16(static_cast<std::uint16_t>(d.coin() ? -1 : d.below(30000)));
            d.placement();
            break;
        case 250:
            d.player(), w.u16(d.range(2, 0x7FFF)), w.u64(d.rng()).u32(d.rng()).u64(d.rng()), d.words(16);
            d.finite4();
            break;
        default: break;
    }
}

// A decoded event written back by its field types, in the order the event keeps them.
struct FieldEventWriteBack {
    // Refers to the caller's writer and does not own it, so the writer must outlive this object.
    // The overload chosen by a field's type fixes how many bytes it takes; a new field type needs
    // its own overload.
    FieldEventBytes& w;
    void put(std::uint8_t v) { w.u8(v); }
    void put(bool v) { w.u8(v ? 1 : 0); }
    void put(std::uint16_t v) { w.u16(v); }
    void put(std::int16_t v) { w.u16(static_cast<std::uint16_t>(v)); }
    void put(std::uint32_t v) { w.u32(v); }
    void put(std::int32_t v) { w.u32(static_cast<std::uint32_t>(v)); }
    void put(std::uint64_t v) { w.u64(v); }
    void put(float v) { w.f32(v); }
    void put(protocol::PlayerId v) { w.u32(static_cast<std::uint32_t>(v)); }
    void put(protocol::EntityId v) { w.u64(static_cast<std::uint64_t>(v)); }
    // Uses the same tags as the drawing side, 0 for a player and 1 for an entity, so that an event
    // written back can equal the bytes it was read from.
    void put(const protocol::ActorRef& a) {
        if (const auto* p = std::get_if<protocol::PlayerId>(&a))
            w.actor_player(static_cast<std::uint32_t>(*p));
        else
            w.actor_entity(static_cast<std::uint64_t>(std::get<protocol::EntityId>(a)));
    }
    void put(const protocol::ItemRef& i) { w.u8(i.category).u16(i.entry); }
    void put(const protocol::PlayerStateRecord& r) { w.raw(encode_player_state_record(r)); }
    // Writes the flags as the decoder stored them and does not work them out from the value again.
    // A flag that was decoded wrongly thus shows up as a different byte. The presence byte comes
    // from the optional overload.
    void put(const protocol::FieldEventTail& t) { w.u16(t.value).u8(t.flag_a).u8(t.flag_b); }
    void put(const protocol::Finite3& t) { w.f32(t.x).f32(t.y).f32(t.z); }
    template <typename Quad>
    requires requires(Quad q) { q.w; }
    // The constraint admits types with a member w, which lets one overload serve the different
    // four-float types without catching the three-float one.
    void put(const Quad& q) { w.quad(q.x, q.y, q.z, q.w); }
    template <typename T, std::size_t N>
    void put(const std::array<T, N>& values) {
        // No count is written, since the array's size is part of its type.
        for (const auto& v : values) put(v);
    }
    template <typename T>
    void put(const std::optional<T>& v) {
        // One presence byte and then the value through its own overload, so an optional of a
        // nested type works as well.
        w.u8(v ? 1 : 0);
        if (v) put(*v);
    }
};

}  // namespace

// Gives the bytes of one event: header, then body. The same seed and kind give the same bytes in
// one build, so a failing case can be repeated.
std::vector<std::uint8_t> random_field_event(std::uint32_t seed, std::uint8_t kind) {
    FieldEventDraw d{std::mt19937(seed), {}};
    // The lowest bit keeps the event id from being zero. The frame number is zero about half of
    // the time and random otherwise.
    d.w.header((static_cast<std::uint64_t>(d.rng()) << 32) | d.rng() | 1u, d.coin() ? 0 : d.rng(), kind);
    field_event_draw_body(d, kind);
    // A member of a local object is not moved by itself on return, hence the explicit move.
    return std::move(d.w.out);
}

std::vector<std::uint8_t> random_field_event_batch(std::uint32_t seed, std::size_t count) {
    std::mt19937 rng(seed);
    FieldEventBytes w;
    // The count is one byte, so a batch holds at most 255 events. Each event gets its own seed
    // from the batch's generator.
    w.u8(count);
    for (std::size_t i = 0; i < count; ++i)
        w.raw(random_field_event(rng(), FIELD_EVENT_WIRE_KINDS[rng() % FIELD_EVENT_WIRE_KINDS.size()]));
    return std::move(w.out);
}

// Turns a decoded event back into bytes, so that a test can compare them with what was decoded.
// The header is rebuilt from the event's id, its frame and the kind found from its body.
std::vector<std::uint8_t> encode_decoded_field_event(const protocol::FieldEvent& event) {
    FieldEventBytes w;
    w.header(event.id, event.frame, protocol::field_event_kind(event));
    FieldEventWriteBack back{w};
    // The visit finds the body's type and wire() gives its fields as a tuple. The fold over the
    // comma operator writes them one after another from the left, so the tuple's order is the
    // order on the wire.
    std::visit(
        [&back](const auto& body) { std::apply([&back](const auto&... f) { (back.put(f), ...); }, body.wire()); },
        event.body);
    return std::move(w.out);
}

namespace {

void account_record_card(AccountRecordBytes& b, const protocol::MemberCard& c) {
    b.bytes(c.identity);
    // The member code travels as text with its own length and not as a number.
    b.text(protocol::format_member_code(c.code));
    b.text(c.name);
    b.u8(c.appearance.character_class), b.u8(c.appearance.model), b.u8(c.appearance.variant);
    b.u8(c.appearance.colour);
    b.be(c.pair_a_current, 2), b.be(c.pair_a_max, 2);
    b.be(static_cast<std::uint16_t>(c.pair_b_current), 2), b.be(static_cast<std::uint16_t>(c.pair_b_max), 2);
    b.be(c.value64, 8), b.be(static_cast<std::uint16_t>(c.value16), 2), b.be(c.treasures, 4);
    b.u8(c.description.length()), b.bytes(c.description.bytes());
    b.u8(c.flag ? 1 : 0);
}

void account_record_cards(AccountRecordBytes& b, const std::vector<protocol::MemberCard>& cards) {
    // One byte of count, followed by the cards. The cards contain texts, so they differ in length
    // and have to be read one after another.
    b.u8(cards.size());
    for (const auto& c : cards) account_record_card(b, c);
}

void account_record_item(AccountRecordBytes& b, const protocol::ItemRef& item) {
    b.u8(item.category), b.be(item.entry, 2);
}

// Four lists follow the identity and the value, each with its own one-byte count that is written
// even when the list is empty. The fixed part comes first because a reader needs no count to get
// past it.
void account_record_holdings(AccountRecordBytes& b, const protocol::Holdings& h) {
    b.bytes(h.identity), b.be(h.value, 8);
    b.u8(h.items.size());
    for (const auto& e : h.items) b.u8(e.slot), b.u8(e.category), b.be(e.id, 2), b.u8(e.count);
    b.u8(h.store.size());
    for (const auto& e : h.store) b.u8(e.slot), account_record_item(b, e.item), b.u8(e.count);
    b.u8(h.equipment.size());
    for (const auto& e : h.equipment) b.u8(e.position), account_record_item(b, e.item);
    b.u8(h.values.size());
    for (const auto v : h.values) b.be(v, 2);
}

void account_record_slot(AccountRecordBytes& b, const protocol::ShortcutSlot& slot) {
    // A slot takes 24 bytes whatever it holds, and the unused ones stay zero. Empty sets byte 0 to
    // 255. A label leaves the first four bytes at zero and puts its text, at most 20 bytes, behind
    // them. The action {2, 5, 0x0102} starts with 02 05 01 02.
    std::array<std::uint8_t, 24> bytes{};
    if (std::holds_alternative<protocol::ShortcutEmpty>(slot)) bytes[0] = 255;
    if (const auto* label = std::get_if<protocol::ShortcutLabel>(&slot))
        std::copy(label->text.bytes().begin(), label->text.bytes().end(), bytes.begin() + 4);
    if (const auto* a = std::get_if<protocol::ShortcutAction>(&slot)) {
        bytes[0] = a->kind, bytes[1] = a->index;
        bytes[2] = static_cast<std::uint8_t>(a->value >> 8), bytes[3] = static_cast<std::uint8_t>(a->value);
    }
    b.bytes(bytes);
}

void account_record_offer(AccountRecordBytes& b, const protocol::TradeOffer& offer) {
    b.be(offer.gp, 4);
    // The number of item places is fixed, so there is no count: each place has a presence byte,
    // followed by four bytes when it is filled.
    for (const auto& item : offer.items) {
        b.tag(item.has_value());
        if (item) b.u8(item->category), b.be(item->id, 2), b.u8(item->count);
    }
}

void account_record_outcome(AccountRecordBytes& b, const protocol::RequestOutcome& o) {
    // Wire codes by outcome value for 1..24, and by sub-code of outcome 24 for 32..52.
    constexpr std::uint8_t wire_of[] = {23, 21, 22, 19, 18, 16, 17, 12, 1,  2,  13, 3,
                                        4,  5,  6,  7,  8,  9,  20, 10, 24, 11, 14, 15};
    // The first table is indexed by outcomes 0 to 23, this one by sub-codes 0 to 20. Values beyond
    // that would read past the end. Outcome 4 is written as 18, and outcome 24 with sub-code 1 as
    // 45. Code 0 stays free for no outcome.
    constexpr std::uint8_t sub_wire_of[] = {48, 45, 46, 47, 50, 51, 52, 32, 33, 34, 35,
                                            36, 37, 38, 39, 40, 41, 42, 43, 44, 49};
    if (!o.outcome) {
        b.u8(0);
    } else if (*o.outcome == 24) {
        b.u8(sub_wire_of[o.sub_code]);
    } else {
        b.u8(wire_of[*o.outcome]);
        // Outcome 4 alone carries a payload. A missing one is written with default values, since
        // the code byte has no way to say that it is absent.
        if (*o.outcome == 4) {
            const auto p = o.payload.value_or(protocol::RequestOutcomePayload{});
            b.be(p.value, 2);
            for (const auto n : p.numbers) b.be(n, 4);
            b.u8(p.flag ? 1 : 0);
        }
    }
}

// Turns a writer that appends to a shared buffer into a complete record. The writers can so be
// used on their own and inside larger records without being written twice.
template <typename T>
std::vector<std::uint8_t> account_record_run(void (*write)(AccountRecordBytes&, const T&), const T& value) {
    AccountRecordBytes b;
    write(b, value);
    return b.out;
}

}  // namespace

std::vector<std::uint8_t> encode_member_card_record(const protocol::MemberCard& card) {
    return account_record_run(account_record_card, card);
}

std::vector<std::uint8_t> encode_holdings_record(const protocol::Holdings& holdings) {
    return account_record_run(account_record_holdings, holdings);
}

std::vector<std::uint8_t> encode_shortcut_slot_record(const protocol::ShortcutSlot& slot) {
    return account_record_run(account_record_slot, slot);
}

std::vector<std::uint8_t> encode_request_outcome_record(const protocol::RequestOutcome& outcome) {
    return account_record_run(account_record_outcome, outcome);
}

// Writes the snapshot section by section. Optional sections begin with a presence byte and lists
// with a one-byte count, and nothing marks where a section ends. One field too many or too few
// would shift whatever comes after it.
std::vector<std::uint8_t> encode_session_snapshot_record(const protocol::SessionSnapshot& s) {
    AccountRecordBytes b;
    b.tag(s.status.has_value());
    if (s.status) {
        const auto& st = *s.status;
        b.be(st.level, 2), b.be(st.value_a, 8), b.be(st.value_b, 4), b.be(st.value_c, 8);
        for (const auto n : st.numbers) b.be(n, 2);
        b.be(st.value_d, 4);
        account_record_holdings(b, st.holdings);
    }
    b.be(s.area_value, 4);
    b.tag(s.area_words.has_value());
    if (s.area_words) {
        // The size of both lists has to stand before them, so they are written to a separate
        // buffer first. Two entries in the first list and one in the second give 1 + 12 + 1 + 6 =
        // 20, which goes out as 00 14.
        AccountRecordBytes field;
        for (const auto* list : {&s.area_words->list_a, &s.area_words->list_b}) {
            field.u8(list->size());
            for (const auto& t : *list) field.be(t[0], 2), field.be(t[1], 2), field.be(t[2], 2);
        }
        b.be(s.area_words->server, 2), b.be(field.out.size(), 2), b.bytes(field.out);
    }
    b.tag(s.raw_block.has_value());
    if (s.raw_block) b.u8(s.raw_block->first), b.bytes(s.raw_block->bytes);
    b.u8(s.known_words.size());
    for (const auto& k : s.known_words) b.u8(k.category), b.be(k.word, 2);
    account_record_cards(b, s.cards_a);
    b.u8(s.identities.size());
    for (const auto& id : s.identities) b.bytes(id);
    b.u8(s.addresses.size());
    for (const auto& a : s.addresses) account_record_card(b, a.card), b.u8(a.group), b.u8(a.online ? 1 : 0);
    account_record_cards(b, s.cards_b);
    account_record_cards(b, s.cards_c);
    // Each list has its own count, but the number of lists is fixed and not written.
    for (const auto& list : s.lists_d) {
        b.u8(list.size());
        for (const auto& id : list) b.bytes(id);
    }
    b.tag(s.party.has_value());
    if (s.party) b.u8(s.party->mode), account_record_cards(b, s.party->members);
    b.tag(s.party_value.has_value());
    if (s.party_value) b.be(*s.party_value, 2);
    b.tag(s.extra_values.has_value());
    if (s.extra_values) {
        b.be(s.extra_values->value, 2);
        for (const auto n : s.extra_values->numbers) b.be(n, 4);
    }
    // No count here: the number of slots is fixed and each takes 24 bytes.
    for (const auto& slot : s.shortcuts) account_record_slot(b, slot);
    b.u8(s.chat.size());
    for (const auto& c : s.chat) {
        b.u8(c.target.channel);
        // The receiver's identity is on the wire for channel 3 alone. For other channels the
        // sender follows at once, so a reader must look at the channel first.
        if (c.target.channel == 3) b.bytes(c.target.tell);
        b.bytes(c.sender), b.text(c.sender_name), b.bytes(c.text.bytes());
    }
    b.u8(s.notices.size());
    for (const auto& n : s.notices) {
        // The notice's type comes first as 0 or 1. A notice holds one of the two, so just one of
        // these lines writes.
        if (const auto* st = std::get_if<protocol::NoticeState>(&n)) b.u8(0), b.u8(st->state);
        if (const auto* it = std::get_if<protocol::NoticeItem>(&n))
            b.u8(1), b.bytes(it->identity), b.text(it->name), account_record_item(b, it->item), b.u8(it->kind);
    }
    b.tag(s.trade.has_value());
    if (s.trade) {
        const auto& t = *s.trade;
        b.be(t.trade_value, 8), b.bytes(t.other), b.u8(t.flag ? 1 : 0), b.u8(t.stage), b.be(t.value2, 8);
        account_record_offer(b, t.offer_a), account_record_offer(b, t.offer_b);
        for (const bool f : t.flags) b.u8(f ? 1 : 0);
        b.u8(t.extra);
        // The trade's tail is optional within the optional trade and brings complete holdings with
        // it, hence a second presence byte.
        b.tag(t.tail.has_value());
        if (t.tail) b.be(t.tail->value, 8), account_record_holdings(b, t.tail->holdings);
    }
    // The outcome needs no presence byte of its own, because its code 0 already says that there is
    // none.
    account_record_outcome(b, s.outcome);
    b.tag(s.storage.has_value());
    if (s.storage) {
        b.be(s.storage->storage_value, 8), b.u8(s.storage->entries.size());
        for (const auto& e : s.storage->entries) b.u8(e.slot), account_record_item(b, e.item), b.u8(e.count);
    }
    return b.out;
}

// Finds the check symbol by trying: each symbol of the alphabet takes the last place until the
// parser accepts the text. The rule for the check is thus not repeated here. If no symbol fits,
// the result is a default code.
protocol::MemberCode member_code_for(std::uint32_t number) {
    std::string text = account_record_member_digits(number);
    for (const char check : protocol::MEMBER_CODE_ALPHABET) {
        text.back() = check;
        if (auto code = protocol::parse_member_code(text)) return *code;
    }
    return {};
}

protocol::CardDescription card_description_of(std::string_view text) {
    AccountRecordBytes b;
    // The text must fit in 60 bytes: the length byte counts the whole text, while exactly 60 bytes
    // follow, padded with zeros. The real reader then builds the description, and a default one is
    // returned if it refuses the bytes.
    b.u8(text.size());
    for (std::size_t i = 0; i < 60; ++i) b.u8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    protocol::BodyReader reader(b.out, 0);
    return protocol::read_card_description(reader).value_or(protocol::CardDescription{});
}

protocol::ChatText chat_text_of(std::string_view text) {
    std::array<std::uint8_t, protocol::CHAT_TEXT_BYTES> wire{};
    // Longer text is cut to the field's size and shorter text is padded with zeros. Going through
    // the wire form means that the usual checks apply; text they refuse becomes a default value.
    std::copy_n(text.begin(), std::min(text.size(), wire.size()), wire.begin());
    return protocol::chat_text_from_wire(wire).value_or(protocol::ChatText{});
}

protocol::ShortcutText shortcut_text_of(std::string_view text) {
    std::array<std::uint8_t, protocol::SHORTCUT_TEXT_BYTES> wire{};
    std::copy_n(text.begin(), std::min(text.size(), wire.size()), wire.begin());
    return protocol::shortcut_text_from_wire(wire).value_or(protocol::ShortcutText{});
}

namespace {

// The shared draws of the account records. Each builder makes its own from its seed, so a nested
// record gets a seed drawn by the outer one and does not continue its sequence.
struct SnapshotDraw {
    std::mt19937 rng;
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    bool coin() { return below(2) == 1; }
    std::uint64_t u64() { return (static_cast<std::uint64_t>(rng()) << 32) | rng(); }
    protocol::Identity identity() {
        protocol::Identity id{};
        for (auto& v : id) v = static_cast<std::uint8_t>(rng());
        return id;
    }
    std::string name() {
        static constexpr std::string_view names[] = {"Ann", "Borin of the Vale", "x", "Quiet Wanderer 42"};
        return std::string(names[below(4)]);
    }
    // The argument is the number of categories, not the highest one: item(15) gives 0 to 14.
    protocol::ItemRef item(std::uint8_t categories) {
        return {static_cast<std::uint8_t>(below(categories)), static_cast<std::uint16_t>(rng())};
    }
    // From 1 to 99; an entry with a count of zero is not produced.
    std::uint8_t count() { return static_cast<std::uint8_t>(1 + below(99)); }
};

}  // namespace

protocol::MemberCard random_member_card(std::uint32_t seed) {
    SnapshotDraw d{std::mt19937(seed)};
    protocol::MemberCard c;
    c.identity = d.identity();
    // The limit is the number of values that eight digits can hold, so the modulo in the digit
    // helper changes nothing here.
    c.code = member_code_for(d.below(100000000));
    c.name = d.name();
    // The class is drawn first because the last appearance field is limited by that class's entry
    // in the table of counts.
    const auto cls = static_cast<std::uint8_t>(d.below(6));
    c.appearance = {cls, static_cast<std::uint8_t>(d.below(6)), static_cast<std::uint8_t>(d.below(9)),
                    static_cast<std::uint8_t>(d.below(protocol::APPEARANCE_MODEL_COUNTS[cls]))};
    // The maximum is drawn before the current value, which then lies between 0 and the maximum.
    // The maximum itself is 1 to 32767, so it also fits the signed pair below.
    c.pair_a_max = static_cast<std::uint16_t>(1 + d.below(0x7FFF));
    c.pair_a_current = static_cast<std::uint16_t>(d.below(c.pair_a_max + 1u));
    c.pair_b_max = static_cast<std::int16_t>(1 + d.below(0x7FFF));
    c.pair_b_current = static_cast<std::int16_t>(d.below(static_cast<std::uint32_t>(c.pair_b_max) + 1));
    // The mask keeps the lowest 35 bits, so the value is below 2 to the power of 35.
    c.value64 = d.u64() & ((1ull << 35) - 1);
    c.value16 = static_cast<std::int16_t>(d.rng());
    c.treasures = static_cast<std::uint32_t>(d.rng());
    c.description = card_description_of(d.coin() ? "" : "Likes long walks through the fields.");
    c.flag = d.coin();
    return c;
}

protocol::Holdings random_holdings(std::uint32_t seed, bool bare) {
    SnapshotDraw d{std::mt19937(seed)};
    protocol::Holdings h;
    h.identity = d.identity();
    h.value = d.u64();
    // Bare holdings skip the item and store lists but still get equipment and values. The status
    // part of the snapshot asks for this form.
    if (!bare) {
        // Distinct slots and distinct items by construction.
        const std::uint32_t ordinary = d.below(6), special = d.below(4), stored = d.below(6);
        // At most five entries, in slots 0, 7, 14, 21 and 28 with ids from 1000 up. Their category
        // stays below 14, which is kept for the special ones.
        for (std::uint32_t i = 0; i < ordinary; ++i)
            h.items.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(d.below(14)),
                               static_cast<std::uint16_t>(1000 + i), d.count()});
        // At most three entries, with ids 0 or 1, 20 or 21, and 40 or 41. The slot is the id plus
        // 40, so 40 to 81, clear of the ordinary slots that end at 28.
        for (std::uint32_t i = 0; i < special; ++i) {
            const auto id = static_cast<std::uint16_t>(i * 20 + d.below(2));  // 0..61
            h.items.push_back({static_cast<std::uint8_t>(id + 40), 14, id, d.count()});
        }
        // The store is filled from slot 98 downwards. The loop number is also the item's entry, so
        // two stored items cannot be the same even when their categories match.
        for (std::uint32_t i = 0; i < stored; ++i)
            h.store.push_back({static_cast<std::uint8_t>(98 - i),
                               {static_cast<std::uint8_t>(d.below(14)), static_cast<std::uint16_t>(i)},
                               d.count()});
    }
    const std::uint32_t worn = d.below(6);
    // Positions are drawn freely from 0 to 4, so the same position can occur twice.
    for (std::uint32_t i = 0; i < worn; ++i) h.equipment.push_back({static_cast<std::uint8_t>(d.below(5)), d.item(10)});
    h.values.resize(d.below(41));
    for (auto& v : h.values) v = static_cast<std::uint16_t>(d.rng());
    return h;
}

protocol::SessionSnapshot random_session_snapshot(std::uint32_t seed) {
    SnapshotDraw d{std::mt19937(seed)};
    auto card = [&d] { return random_member_card(static_cast<std::uint32_t>(d.rng())); };
    // The argument is the largest number of cards, itself included; an empty list is possible too.
    auto cards = [&](std::uint32_t max) {
        std::vector<protocol::MemberCard> out(d.below(max + 1));
        for (auto& c : out) c = card();
        return out;
    };
    auto ids = [&](std::uint32_t max) {
        std::vector<protocol::Identity> out(d.below(max + 1));
        for (auto& id : out) id = d.identity();
        return out;
    };
    protocol::SessionSnapshot s;
    if (d.coin()) {
        protocol::SnapshotStatus st;
        st.level = static_cast<std::uint16_t>(1 + d.below(99));
        st.value_a = d.u64(), st.value_b = static_cast<std::uint32_t>(d.rng()), st.value_c = d.u64();
        for (auto& n : st.numbers) n = static_cast<std::uint16_t>(d.rng());
        st.value_d = static_cast<std::uint32_t>(d.rng());
        // The second argument asks for bare holdings: no items and no store inside the status.
        st.holdings = random_holdings(static_cast<std::uint32_t>(d.rng()), true);
        s.status = st;
    }
    s.area_value = static_cast<std::uint32_t>(d.rng());
    if (d.coin()) {
        protocol::AreaWords w{static_cast<std::uint16_t>(1 + d.below(6)), {}, {}};
        // Up to 64 triples here and up to 20 in the second list. The running number is the first
        // word here and the second word there, so no two triples in a list are equal. The
        // constants 479 and 0 are the ends of the range from which the drawn word comes.
        for (std::uint16_t i = 0, n = static_cast<std::uint16_t>(d.below(65)); i < n; ++i)
            w.list_a.push_back({i, static_cast<std::uint16_t>(d.below(480)), 479});
        for (std::uint16_t i = 0, n = static_cast<std::uint16_t>(d.below(21)); i < n; ++i)
            w.list_b.push_back({static_cast<std::uint16_t>(d.below(480)), i, 0});
        s.area_words = w;
    }
    if (d.coin()) {
        protocol::RawBlock raw{static_cast<std::uint8_t>(d.rng()), {}};
        for (auto& v : raw.bytes) v = static_cast<std::uint8_t>(d.rng());
        s.raw_block = raw;
    }
    s.known_words.resize(d.below(65));
    // Category 0 to 4 and word 0 to 479; the pairs are independent draws and may repeat.
    for (auto& k : s.known_words) k = {static_cast<std::uint8_t>(d.below(5)), static_cast<std::uint16_t>(d.below(480))};
    s.cards_a = cards(3);
    s.identities = ids(99);
    s.addresses.resize(d.below(4));
    for (auto& a : s.addresses) a = {card(), static_cast<std::uint8_t>(d.below(9)), d.coin()};
    s.cards_b = cards(2);
    s.cards_c = cards(2);
    s.lists_d = {ids(8), ids(8)};
    if (d.coin()) s.party = protocol::SnapshotParty{static_cast<std::uint8_t>(d.below(3)), cards(3)};
    if (d.coin()) s.party_value = static_cast<std::uint16_t>(d.rng());
    // The three numbers are one random value and the two extremes, 0 and 0xFFFFFFFF, so the limits
    // of the field are tried each time.
    if (d.coin())
        s.extra_values = protocol::ExtraValues{static_cast<std::uint16_t>(d.rng()),
                                               {static_cast<std::uint32_t>(d.rng()), 0, 0xFFFFFFFFu}};
    for (auto& slot : s.shortcuts) {
        // Two of the four draws lead to an action, so actions are about twice as frequent as empty
        // slots or labels.
        switch (d.below(4)) {
            case 0: slot = protocol::ShortcutEmpty{}; break;
            case 1: slot = protocol::ShortcutLabel{shortcut_text_of(d.coin() ? "" : "Heal me")}; break;
            default: {
                const auto kind = static_cast<std::uint8_t>(1 + d.below(4));
                // An index from 0 to 14 goes with kinds 2 and 4; for kinds 1 and 3 it is zero.
                const bool indexed = kind == 2 || kind == 4;
                slot = protocol::ShortcutAction{kind, static_cast<std::uint8_t>(indexed ? d.below(15) : 0),
                                                static_cast<std::uint16_t>(d.rng())};
            }
        }
    }
    s.chat.resize(d.below(9));
    for (auto& c : s.chat) {
        c.target.channel = static_cast<std::uint8_t>(d.below(4));
        // The receiver is set for channel 3 alone, matching the encoder, which leaves it out for
        // the others. A value set elsewhere would be lost on the way.
        if (c.target.channel == 3) c.target.tell = d.identity();
        c.sender = d.identity(), c.sender_name = d.name(), c.text = chat_text_of(d.coin() ? "hello there" : "");
    }
    s.notices.resize(d.below(6));
    for (auto& n : s.notices) {
        if (d.coin())
            n = protocol::NoticeState{static_cast<std::uint8_t>(d.below(3))};
        else
            n = protocol::NoticeItem{d.identity(), d.name(), d.item(15), static_cast<std::uint8_t>(d.below(5))};
    }
    if (d.coin()) {
        protocol::TradeState t;
        t.trade_value = d.u64(), t.other = d.identity(), t.flag = d.coin();
        t.stage = static_cast<std::uint8_t>(d.below(5)), t.value2 = d.u64();
        for (auto* offer : {&t.offer_a, &t.offer_b}) {
            offer->gp = d.below(10'000'000);
            // Each place has its own hundred of ids, 0 to 99, 100 to 199 and 200 to 299, so an
            // offer cannot list the same item twice.
            for (std::size_t i = 0; i < 3; ++i)
                if (d.coin())
                    offer->items[i] =
                        protocol::TradeItem{static_cast<std::uint8_t>(d.below(14)),
                                            static_cast<std::uint16_t>(i * 100 + d.below(100)), d.count()};
        }
        for (bool& f : t.flags) f = d.coin();
        t.extra = static_cast<std::uint8_t>(d.rng());
        if (d.coin()) t.tail = protocol::TradeTail{d.u64(), random_holdings(static_cast<std::uint32_t>(d.rng()))};
        s.trade = t;
    }
    // Four forms with equal chance: no outcome, a plain one from 0 to 23, outcome 24 with a
    // sub-code from 0 to 20, and outcome 4 with a payload. The limits are the lengths of the
    // encoder's two tables.
    switch (d.below(4)) {
        case 0: break;
        case 1: s.outcome.outcome = static_cast<std::uint8_t>(d.below(24)); break;
        case 2: s.outcome = {24, static_cast<std::uint8_t>(d.below(21)), std::nullopt}; break;
        default:
            s.outcome = {
                4, 0,
                protocol::RequestOutcomePayload{
                    static_cast<std::uint16_t>(d.rng()), {1, 2, static_cast<std::uint32_t>(d.rng())}, d.coin()}};
    }
    // The plain form can also draw 4, which comes without a payload. The encoder writes one in
    // that case, so a default is filled in here to make the record equal to what is read back.
    if (s.outcome.outcome == 4 && !s.outcome.payload) s.outcome.payload = protocol::RequestOutcomePayload{};
    if (d.coin()) {
        protocol::AccountStorage st{d.u64(), {}};
        // Up to 30 entries, from slot 29 downwards. The loop number is part of the item, which
        // keeps both slots and items distinct.
        for (std::uint8_t i = 0, n = static_cast<std::uint8_t>(d.below(31)); i < n; ++i)
            st.entries.push_back(
                {static_cast<std::uint8_t>(29 - i), {static_cast<std::uint8_t>(d.below(14)), i}, d.count()});
        s.storage = st;
    }
    return s;
}

namespace {

// The outcome table by wire tag: the client kind and what the tag's payload holds.
struct OutcomeWireRow {
    // A row's position in the table is its wire tag, so rows must not be moved or inserted in the
    // middle. Several kinds share a payload form, which is why encoder and builder choose by the
    // form and not by the kind.
    std::uint16_t kind;
    enum Payload : std::uint8_t { None, Item, Receipt, Triple, Pending, Value, Routed, Coded, Blob } payload;
};
constexpr OutcomeWireRow OUTCOME_WIRE_ROWS[] = {
    {0xFFFF, OutcomeWireRow::None}, {12, OutcomeWireRow::None},  {26, OutcomeWireRow::None},
    {27, OutcomeWireRow::None},     {13, OutcomeWireRow::None},  {15, OutcomeWireRow::None},
    {16, OutcomeWireRow::Item},     {25, OutcomeWireRow::None},  {14, OutcomeWireRow::None},
    {23, OutcomeWireRow::Receipt},  {11, OutcomeWireRow::None},  {21, OutcomeWireRow::Triple},
    {0, OutcomeWireRow::Pending},   {10, OutcomeWireRow::None},  {5, OutcomeWireRow::Value},
    {6, OutcomeWireRow::Value},     {7, OutcomeWireRow::None},   {8, OutcomeWireRow::None},
    {18, OutcomeWireRow::Routed},   {19, OutcomeWireRow::Coded}, {3, OutcomeWireRow::None},
    {4, OutcomeWireRow::None},      {2, OutcomeWireRow::None},   {9, OutcomeWireRow::Item},
    {20, OutcomeWireRow::Coded},    {24, OutcomeWireRow::Blob},  {17, OutcomeWireRow::Item},
};

void account_record_optional_item(AccountRecordBytes& b, const std::optional<protocol::ItemRef>& item) {
    b.tag(item.has_value());
    if (item) account_record_item(b, *item);
}

}  // namespace

std::vector<std::uint8_t> encode_server_outcome_record(const protocol::ServerOutcome& o) {
    std::uint8_t tag = 0;
    // Looks up the tag that belongs to the kind: kind 12 is found in row 1. Kind 1 has no row of
    // its own and shares tag 12 with kind 0. A kind that is not in the table keeps tag 0 and is
    // written without a payload.
    for (std::uint8_t t = 0; t < std::size(OUTCOME_WIRE_ROWS); ++t)
        if (OUTCOME_WIRE_ROWS[t].kind == o.kind || (t == 12 && o.kind == 1)) tag = t;
    AccountRecordBytes b;
    b.u8(tag);
    // Forms that must have an item write a default one if it is missing. The forms where it is
    // optional use the original field with a presence byte.
    const auto item = o.item.value_or(protocol::ItemRef{});
    switch (OUTCOME_WIRE_ROWS[tag].payload) {
        case OutcomeWireRow::None: break;
        case OutcomeWireRow::Item: account_record_item(b, item); break;
        case OutcomeWireRow::Receipt:
            // The code has no presence byte in this form, so a missing code goes out as 0. The
            // coded form further down does mark it.
            b.be(o.outcome_value, 8), b.be(o.outcome_code.value_or(0), 2);
            account_record_optional_item(b, o.item), account_record_optional_item(b, o.item_2);
            break;
        case OutcomeWireRow::Triple:
            b.be(o.outcome_value, 8), account_record_item(b, item);
            account_record_item(b, o.item_2.value_or(protocol::ItemRef{}));
            account_record_item(b, o.item_3.value_or(protocol::ItemRef{}));
            break;
        case OutcomeWireRow::Pending:
            // An item at the end of this form is what separates kind 1 from kind 0, as both have
            // the same tag. The builder sets the kind to match.
            b.be(o.outcome_value, 8), b.u8(o.flag_a ? 1 : 0), b.u8(o.flag_b ? 1 : 0);
            b.tag(o.blob.has_value());
            if (o.blob) b.bytes(*o.blob);
            account_record_optional_item(b, o.item);
            break;
        case OutcomeWireRow::Value: b.be(o.outcome_value, 8); break;
        case OutcomeWireRow::Routed: account_record_item(b, item), b.u8(o.route); break;
        case OutcomeWireRow::Coded:
            b.be(o.outcome_value, 8), b.tag(o.outcome_code.has_value());
            if (o.outcome_code) b.be(*o.outcome_code, 2);
            break;
        case OutcomeWireRow::Blob:
            b.bytes(o.blob.value_or(protocol::Identity{})), account_record_optional_item(b, o.item);
            break;
    }
    return b.out;
}

protocol::ServerOutcome random_server_outcome(std::uint32_t seed, std::uint8_t wire_tag) {
    SnapshotDraw d{std::mt19937(seed)};
    // The tag is used as an index without a check and must be below the table's 27 rows.
    const auto row = OUTCOME_WIRE_ROWS[wire_tag];
    protocol::ServerOutcome o;
    o.kind = row.kind;
    // Shifting before adding one gives 1 up to 2 to the power of 63: not zero, and no overflow. It
    // is drawn even for forms that do not use it, so later draws do not depend on that.
    const auto value = 1 + (d.u64() >> 1);
    // About a third of the codes are 1; the rest are split between 156 and 162.
    const auto code = [&d] { return static_cast<std::uint16_t>(d.below(3) == 0 ? 1 : d.coin() ? 156 : 162); };
    const auto item = [&d] { return d.item(15); };
    switch (row.payload) {
        case OutcomeWireRow::None: break;
        case OutcomeWireRow::Item: o.item = item(); break;
        case OutcomeWireRow::Receipt:
            o.outcome_value = value, o.outcome_code = code();
            if (d.coin()) o.item = item();
            if (d.coin()) o.item_2 = item();
            break;
        case OutcomeWireRow::Triple:
            o.outcome_value = value, o.item = item(), o.item_2 = item(), o.item_3 = item();
            break;
        case OutcomeWireRow::Pending:
            o.outcome_value = value, o.flag_a = d.coin(), o.flag_b = d.coin();
            if (d.coin()) o.blob = d.identity();
            if (d.coin()) o.item = item();
            // Replaces the kind from the table, because tag 12 stands for two of them: 1 when an
            // item is present and 0 when it is not.
            o.kind = o.item ? 1 : 0;
            break;
        // This is the one form in which the value may also be zero.
        case OutcomeWireRow::Value: o.outcome_value = d.coin() ? 0 : value; break;
        case OutcomeWireRow::Routed: o.item = item(), o.route = static_cast<std::uint8_t>(d.below(5)); break;
        case OutcomeWireRow::Coded:
            o.outcome_value = value;
            if (d.coin()) o.outcome_code = code();
            break;
        case OutcomeWireRow::Blob:
            o.blob = d.identity();
            if (d.coin()) o.item = item();
            break;
    }
    return o;
}

namespace {

void account_record_pose(AccountRecordBytes& b, const protocol::Pose& p) {
    b.f32(p.x), b.f32(p.y), b.f32(p.z), b.f32(p.facing);
    // On the wire the mode comes before the word, whereas braced initialisers of a pose give the
    // word first and the mode last. The whole pose takes 16 + 1 + 4 = 21 bytes.
    b.u8(static_cast<std::uint8_t>(p.pose_mode));
    b.be(p.pose_word, 4);
}

void account_record_option16(AccountRecordBytes& b, const std::optional<std::uint16_t>& v) {
    b.tag(v.has_value());
    if (v) b.be(*v, 2);
}

}  // namespace

std::vector<std::uint8_t> encode_pose_record(const protocol::Pose& pose) {
    AccountRecordBytes b;
    account_record_pose(b, pose);
    return b.out;
}

// Writes one character in wire order: place, links, identity and looks, then pose, numbers and
// activity. The optional parts make the length vary, so records in a list can be found only by
// reading those before them.
std::vector<std::uint8_t> encode_character_record_bytes(const protocol::CharacterRecord& r) {
    AccountRecordBytes b;
    account_record_location(b, r.location);
    b.tag(r.link.has_value());
    if (r.link) b.be(r.link->link_id, 8), b.be(static_cast<std::uint32_t>(r.link->link_index), 4),
        b.be(r.link->link_value, 8);
    b.tag(r.extra.has_value());
    if (r.extra) b.be(*r.extra, 4);
    b.bytes(r.identity);
    b.be(r.player, 4);
    b.u8(r.appearance.character_class), b.u8(r.appearance.model), b.u8(r.appearance.variant),
        b.u8(r.appearance.colour);
    b.u8(r.weapon.category), b.be(r.weapon.entry, 2);
    account_record_pose(b, r.pose);
    b.be(r.word, 4);
    account_record_option16(b, r.option_a);
    account_record_option16(b, r.option_b);
    account_record_option16(b, r.option_c);
    // The four numbers are signed; the cast keeps their 16 bits as they are. Each current value
    // stands before its maximum.
    for (const auto v : {r.hp, r.hp_max, r.sp, r.sp_max}) b.be(static_cast<std::uint16_t>(v), 2);
    b.be(r.condition_bits, 8);
    b.u8(r.code);
    b.u8(r.flag ? 1 : 0);
    b.tag(r.activity.has_value());
    // The reference is to the optional itself and the condition tests whether it holds a value, so
    // nothing is copied.
    if (const auto& a = r.activity) {
        b.u8(a->mode), b.f32(a->phase), b.u8(a->active ? 1 : 0);
        b.be(static_cast<std::uint16_t>(a->value_a), 2), b.be(a->value_b, 2);
        b.be(static_cast<std::uint16_t>(a->value_c), 2), b.be(static_cast<std::uint16_t>(a->value_d), 2);
        b.u8(a->kind), b.be(a->word_a, 4), b.be(a->word_b, 4), b.f32(a->point_x), b.f32(a->point_y);
    }
    return b.out;
}

protocol::CharacterRecord random_character_record(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto pick = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    protocol::CharacterRecord r;
    // The location has its own generator. Changing the seed by XOR keeps it from starting with the
    // same draws as this function's generator.
    r.location = random_area_location(seed ^ 0x5A5Au);
    if (pick(2)) r.link = protocol::CharacterLink{rng(), static_cast<std::int32_t>(pick(0x7FFFFFFF)), rng()};
    if (pick(2)) r.extra = static_cast<std::uint32_t>(rng());
    for (auto& v : r.identity) v = static_cast<std::uint8_t>(rng());
    r.player = 1 + pick(0xFFFFFFF0u);
    // The class is needed twice more: it limits the last appearance field and serves as the
    // weapon's category, so the weapon matches the class.
    const auto cls = static_cast<std::uint8_t>(pick(6));
    r.appearance = {cls, static_cast<std::uint8_t>(pick(6)), static_cast<std::uint8_t>(pick(9)),
                    static_cast<std::uint8_t>(pick(protocol::APPEARANCE_MODEL_COUNTS[cls]))};
    r.weapon = {cls, static_cast<std::uint16_t>(rng())};
    // The first coordinate is -48000 to 47999 and the second 0 to 999. The facing runs from -3.00
    // to 2.99 in steps of a hundredth, for example 599 / 100 - 3. After it the word comes before
    // the mode.
    r.pose = {static_cast<float>(pick(96000)) - 48000.0f, static_cast<float>(pick(1000)), 12.5f,
              static_cast<float>(pick(600)) / 100.0f - 3.0f, static_cast<std::uint32_t>(rng()),
              static_cast<protocol::PoseMode>(pick(3))};
    r.word = static_cast<std::uint32_t>(rng());
    if (pick(2)) r.option_a = static_cast<std::uint16_t>(rng());
    if (pick(2)) r.option_b = static_cast<std::uint16_t>(rng());
    if (pick(2)) r.option_c = static_cast<std::uint16_t>(pick(122));
    // As with the card's pairs, the maximum is drawn first and is at least 1, and the current
    // value may be anything from 0 up to it.
    r.hp_max = static_cast<std::int16_t>(1 + pick(32767));
    r.hp = static_cast<std::int16_t>(pick(static_cast<std::uint32_t>(r.hp_max) + 1));
    r.sp_max = static_cast<std::int16_t>(1 + pick(32767));
    r.sp = static_cast<std::int16_t>(pick(static_cast<std::uint32_t>(r.sp_max) + 1));
    // The AND cannot give more than the limit minus one, whatever was drawn, so the bits stay
    // within the allowed range.
    r.condition_bits = (std::uint64_t{rng()} << 32 | rng()) & (protocol::CHARACTER_CONDITION_LIMIT - 1);
    static constexpr std::array<std::uint8_t, 6> codes{0, 7, 18, 20, 34, 255};
    r.code = codes[pick(codes.size())];
    r.flag = pick(2) != 0;
    // An activity is present in about two of three records. Its mode comes from a list, since the
    // allowed numbers have a gap at 1.
    if (pick(3)) {
        static constexpr std::array<std::uint8_t, 5> modes{0, 2, 3, 4, 5};
        protocol::Activity a;
        a.mode = modes[pick(modes.size())];
        a.phase = static_cast<float>(pick(101)) / 100.0f;
        a.active = pick(2) != 0;
        a.value_a = static_cast<std::int16_t>(pick(32768));
        a.value_b = static_cast<std::uint16_t>(rng());
        a.value_c = static_cast<std::int16_t>(rng());
        a.value_d = static_cast<std::int16_t>(rng());
        // One in five gets the kind 25, which lies apart from the usual range of 0 to 21.
        a.kind = pick(5) == 0 ? 25 : static_cast<std::uint8_t>(pick(22));
        a.word_a = pick(0x1000000);
        a.word_b = static_cast<std::uint32_t>(rng());
        a.point_x = static_cast<float>(pick(48000));
        a.point_y = static_cast<float>(pick(48000));
        r.activity = a;
    }
    return r;
}

namespace {

void account_record_object_place(AccountRecordBytes& b, const protocol::ObjectPlace& place) {
    // The two places differ in length, four bytes with tag 0 and eight with tag 1, so a reader has
    // to go by the tag. The epoch stands before the room here, while in a location record it comes
    // last.
    if (const auto* c = std::get_if<protocol::SurfaceCell>(&place)) {
        b.u8(0), b.u8(c->cell_area), b.u8(c->cell_x), b.u8(c->cell_y);
    } else {
        const auto& d = std::get<protocol::DungeonRoomPlace>(place);
        b.u8(1), b.be(d.epoch, 4), b.u8(d.index), b.u8(d.floor), b.u8(d.room);
    }
}

template <std::size_t N>
void account_record_floats(AccountRecordBytes& b, const std::array<float, N>& values) {
    // The number of values is part of the array's type and is not on the wire, so a change to the
    // array's size changes the record's layout.
    for (const float v : values) b.f32(v);
}

void account_record_ref(AccountRecordBytes& b, const std::optional<std::uint64_t>& ref) {
    b.tag(ref.has_value());
    if (ref) b.be(*ref, 8);
}

}  // namespace

std::vector<std::uint8_t> encode_placed_object_list(const std::vector<protocol::PlacedObject>& list) {
    AccountRecordBytes b;
    b.u8(list.size());
    for (const auto& o : list) {
        account_record_object_place(b, o.place);
        b.f32(o.x), b.f32(o.y), b.f32(o.z), b.f32(o.w);
        account_record_floats(b, o.r);
        b.u8(o.choice_a.tag);
        // The tag decides whether a value follows. For tags 0, 3 and 5 nothing is written, and a
        // value set there would be lost.
        if (o.choice_a.tag == 1 || o.choice_a.tag == 2 || o.choice_a.tag == 4) b.be(o.choice_a.value, 2);
        b.u8(o.choice_b.tag);
        // Tags 1 and 2 bring two words, tag 3 just the first, and tag 0 none.
        if (o.choice_b.tag == 1 || o.choice_b.tag == 2) b.be(o.choice_b.first, 2), b.be(o.choice_b.second, 2);
        if (o.choice_b.tag == 3) b.be(o.choice_b.first, 2);
        b.tag(o.extra.has_value());
        if (o.extra) b.u8(o.extra->flag ? 1 : 0), b.be(o.extra->value, 4);
        b.be(o.object_id, 8);
    }
    return b.out;
}

std::vector<std::uint8_t> encode_field_actor_list(const std::vector<protocol::FieldActor>& list) {
    AccountRecordBytes b;
    b.u8(list.size());
    for (const auto& a : list) {
        b.be(a.actor_id, 8), b.be(a.actor_word, 4), b.u8(a.actor_class);
        b.f32(a.x), b.f32(a.y), b.f32(a.z), b.f32(a.w);
        account_record_floats(b, a.r);
        b.be(static_cast<std::uint32_t>(a.current), 4), b.be(static_cast<std::uint32_t>(a.maximum), 4);
        // The tag is the position of the held type in the variant, so reordering the variant's
        // types would change the wire format. An object place then writes a second tag of its own
        // behind this one.
        b.u8(a.place.index());
        if (const auto* c = std::get_if<protocol::ActorCell>(&a.place)) {
            b.u8(c->place_value), b.u8(c->cell_x), b.u8(c->cell_y);
        } else if (const auto* o = std::get_if<protocol::ObjectPlace>(&a.place)) {
            account_record_object_place(b, *o);
        } else {
            // Reached when neither of the other two types is held, so the get cannot throw.
            b.be(std::get<protocol::ActorPlaceRef>(a.place).place_ref, 8);
        }
        b.be(a.actor_u64, 8), b.be(a.actor_u32, 4), b.f32(a.phase), b.u8(a.tag_a), b.u8(a.mode), b.u8(a.group);
        b.be(a.actor_ref, 8), b.be(a.actor_u16, 2), b.u8(a.actor_byte), b.be(a.magnitude, 2), b.u8(a.class_b);
        b.u8(a.sub_kind), b.u8(a.code), b.u8(a.flag ? 1 : 0), b.be(a.amount, 8);
    }
    return b.out;
}

std::vector<std::uint8_t> encode_field_entity_list(const std::vector<protocol::FieldEntity>& list) {
    AccountRecordBytes b;
    b.u8(list.size());
    for (const auto& e : list) {
        b.be(e.entity_id, 8), b.u8(e.entity_kind);
        b.f32(e.x), b.f32(e.y), b.f32(e.z), b.f32(e.w);
        account_record_floats(b, e.r);
        b.be(e.entity_value, 8);
        // The owner is optional; without one the entity ends after this single byte.
        b.tag(e.owner_identity.has_value());
        if (e.owner_identity) b.bytes(*e.owner_identity);
    }
    return b.out;
}

std::vector<std::uint8_t> encode_dungeon_object_page(const std::vector<protocol::DungeonObjectEntry>& list) {
    AccountRecordBytes b;
    b.u8(list.size());
    for (const auto& e : list) {
        b.be(e.id, 8), b.u8(e.index), b.u8(e.floor), b.u8(e.room), b.u8(e.kind), b.u8(e.flag ? 1 : 0);
        b.f32(e.x), b.f32(e.y), b.f32(e.z), b.f32(e.w);
    }
    return b.out;
}

std::vector<std::uint8_t> encode_marker_list(const std::vector<protocol::MarkerEntry>& list) {
    AccountRecordBytes b;
    b.u8(list.size());
    for (const auto& m : list) {
        b.be(m.marker_id, 8), b.u8(m.marker_kind);
        b.f32(m.x), b.f32(m.y), b.f32(m.z), b.f32(m.w);
        account_record_floats(b, m.r);
        // The marker code is what sets this record apart from the dungeon marker, which has the
        // same fields in the same order otherwise.
        b.be(m.marker_code, 2);
        account_record_ref(b, m.marker_ref);
    }
    return b.out;
}

std::vector<std::uint8_t> encode_dungeon_marker_list(const std::vector<protocol::DungeonMarker>& list) {
    AccountRecordBytes b;
    b.u8(list.size());
    for (const auto& m : list) {
        b.be(m.marker_id, 8), b.u8(m.marker_kind);
        b.f32(m.x), b.f32(m.y), b.f32(m.z), b.f32(m.w);
        account_record_floats(b, m.r);
        account_record_ref(b, m.marker_ref);
    }
    return b.out;
}

// The id chooses the variant of the object, so a run of ids covers the forms without a random
// generator. Id 1 gives choice_a {1, 77}, choice_b {1, 5, 6} and an extra; id 3 gives {3, 0} and
// {3, 5, 0}.
protocol::PlacedObject sample_placed_object(bool dungeon_room, std::uint64_t id) {
    protocol::PlacedObject o;
    if (dungeon_room) o.place = protocol::DungeonRoomPlace{9, 2, 9, 14};
    else o.place = protocol::SurfaceCell{3, 39, 39};
    o.x = 100.0f, o.y = 200.0f, o.z = -5.0f, o.w = 1.0f;
    o.r = {0.0f, 1.0f, -1.0f, 0.5f};
    // Values that the encoder does not write for a tag are set to zero here. Otherwise the object
    // would differ from the one read back.
    o.choice_a = {static_cast<std::uint8_t>(id % 6), static_cast<std::uint16_t>(id % 6 == 1 || id % 6 == 2 || id % 6 == 4 ? 77 : 0)};
    const auto tb = static_cast<std::uint8_t>(id % 4);
    o.choice_b = {tb, static_cast<std::uint16_t>(tb != 0 ? 5 : 0), static_cast<std::uint16_t>(tb == 1 || tb == 2 ? 6 : 0)};
    // Odd ids carry the extra part and even ones do not.
    if (id % 2) o.extra = protocol::ObjectExtra{true, 0xDEADBEEF};
    o.object_id = id;
    return o;
}

protocol::FieldActor sample_field_actor(const protocol::AreaScene& scene, std::uint64_t id) {
    protocol::FieldActor a;
    a.actor_id = id;
    a.actor_word = 3;
    a.actor_class = 255;
    a.x = 10.0f, a.y = 20.0f, a.z = 0.0f, a.w = 1.0f;
    a.r = {0.0f, 0.0f, 0.0f, 0.0f, 2.0f};
    a.current = 5, a.maximum = 10;
    // The place has to suit the scene: the scene's own room in a dungeon, a cell on the surface.
    // Callers leave the actor out for holy ground, where the reference below merely fills the
    // field.
    if (const auto* d = std::get_if<protocol::Dungeon>(&scene))
        a.place = protocol::ObjectPlace{protocol::DungeonRoomPlace{1, d->index, d->floor, d->room}};
    else if (std::holds_alternative<protocol::Surface>(scene))
        a.place = protocol::ActorCell{1, 2, 3};
    else
        a.place = protocol::ActorPlaceRef{0};  // no place fits holy ground
    a.phase = 0.5f;
    a.mode = 2;
    a.group = 3;
    a.actor_ref = 99;
    a.magnitude = 64;
    a.class_b = 255;
    a.sub_kind = 12;
    a.code = 34;
    // The highest number that fits in 35 bits, the same bound as the mask on the card's value64.
    a.amount = (std::uint64_t{1} << 35) - 1;
    return a;
}

protocol::FieldEntity sample_field_entity(const protocol::AreaScene&, std::uint64_t id) {
    protocol::FieldEntity e;
    e.entity_id = id;
    e.entity_kind = 7;
    e.x = 10.0f, e.y = 20.0f, e.z = 30.0f, e.w = 1.0f;
    e.r = {1.0f, 2.0f, 3.0f, 4.0f};
    e.entity_value = 0x1122334455667788ull;
    return e;
}

protocol::DungeonObjectEntry sample_dungeon_object_entry(const protocol::Dungeon& scene, std::uint64_t id) {
    protocol::DungeonObjectEntry e;
    e.x = 100.0f, e.y = 100.0f, e.z = 0.0f, e.w = 1.0f;
    e.id = id;
    // Just the index comes from the scene. Floor and room are fixed, so the entry lies in the same
    // dungeon but not necessarily in the scene's room.
    e.index = scene.index, e.floor = 3, e.room = 4, e.kind = 17;
    e.flag = true;
    return e;
}

protocol::MarkerEntry sample_marker(std::uint64_t id) {
    protocol::MarkerEntry m;
    m.marker_id = id;
    m.marker_kind = 17;
    m.x = 1.0f, m.y = 2.0f, m.z = 3.0f, m.w = 1.0f;
    m.marker_code = 187;
    // This sample has a reference while the dungeon marker's leaves it empty, so between them both
    // values of the presence byte occur.
    m.marker_ref = 0x0102;
    return m;
}

protocol::DungeonMarker sample_dungeon_marker(std::uint64_t id) {
    protocol::DungeonMarker m;
    m.marker_id = id;
    m.marker_kind = 38;
    m.x = 1.0f, m.y = 2.0f, m.z = 3.0f, m.w = 1.0f;
    return m;
}

}  // namespace ostwend::support

namespace ostwend::support {

// The record has no counts or presence bytes, so its length does not change. With 8, 6 and 2 words
// in the three arrays it is 22 + 32 = 54 bytes.
std::vector<std::uint8_t> encode_character_sheet_record(const protocol::CharacterSheet& s) {
    AccountRecordBytes b;
    b.be(static_cast<std::uint16_t>(s.sheet_word), 2), b.be(s.sheet_a, 8), b.be(s.sheet_b, 4), b.be(s.sheet_c, 8);
    for (const auto v : s.sheet_eight) b.be(v, 2);
    for (const auto v : s.sheet_six) b.be(v, 2);
    for (const auto v : s.sheet_pair) b.be(v, 2);
    return b.out;
}

std::vector<std::uint8_t> encode_generated_area_record(const protocol::GeneratedArea& a) {
    AccountRecordBytes b;
    // The arrays go out without counts. The flag and the lone byte therefore stand at fixed
    // offsets, and a wrong array size would move them.
    b.be(a.town, 2);
    for (const auto v : a.word_ids) b.be(v, 4);
    b.be(a.area_value, 2), b.be(a.area_word, 4);
    for (const auto v : a.area_params) b.be(v, 4);
    b.tag(a.area_flag);
    for (const auto v : a.area_params_b) b.be(v, 4);
    b.u8(a.area_byte);
    return b.out;
}

std::vector<std::uint8_t> encode_optional_room_admission(const std::optional<protocol::DungeonRoomAdmission>& room) {
    AccountRecordBytes b;
    b.tag(room.has_value());
    if (room) {
        const auto record = encode_room_admission_record(*room);
        // The room record varies in length with its doors, so two bytes of size precede it.
        // Without a room the single byte 0 is all there is.
        b.be(record.size(), 2);
        b.bytes(record);
    }
    return b.out;
}

std::vector<std::uint8_t> encode_card_text_record(const protocol::CardDescription& description) {
    AccountRecordBytes b;
    b.u8(description.length());
    b.bytes(description.bytes());
    return b.out;
}

// The body is made by joining complete records in wire order. None of them is given a size in
// front, so each has to be read to its exact end before the next can start.
std::vector<std::uint8_t> encode_root_town_admission_body(const protocol::responses::RootTownAdmission& a) {
    AccountRecordBytes b;
    b.be(a.player, 4), b.bytes(a.character), b.be(a.area_server, 2);
    b.bytes(encode_pose_record(a.pose));
    for (const auto v : {a.hp, a.hp_max, a.sp, a.sp_max}) b.be(static_cast<std::uint16_t>(v), 2);
    b.bytes(encode_character_sheet_record(a.sheet));
    b.bytes(encode_holdings_record(a.holdings));
    b.bytes(encode_card_text_record(a.description));
    return b.out;
}

// The room is optional while the three lists are always written, an empty one as a count of 0. The
// two flags close the body.
std::vector<std::uint8_t> encode_generated_field_admission_body(const protocol::responses::GeneratedFieldAdmission& a) {
    AccountRecordBytes b;
    b.bytes(encode_generated_area_record(a.area));
    b.bytes(encode_optional_room_admission(a.room));
    b.bytes(encode_placed_object_list(a.placed));
    b.bytes(encode_field_actor_list(a.actors));
    b.bytes(encode_field_entity_list(a.entities));
    b.tag(a.flag_a), b.tag(a.flag_b);
    return b.out;
}

protocol::GeneratedArea sample_generated_area(const protocol::AreaScene& scene) {
    protocol::GeneratedArea a;
    a.town = 3;
    a.word_ids = {5, 17, 30};
    a.area_value = 9;
    a.area_word = 0xA1A2A3A4;
    // Parameter i is 100 + i, so a value that ends up in the wrong place can be recognised: index
    // 6 holds 106.
    for (std::size_t i = 0; i < a.area_params.size(); ++i) a.area_params[i] = static_cast<std::uint32_t>(100 + i);
    a.area_params[13] = 0;
    a.area_flag = true;
    // The fifth value repeats parameter 6 and is therefore 106. The loop above has to run first.
    a.area_params_b = {7, 8, 9, 13, a.area_params[6], 2};
    a.area_byte = 0x5C;
    // The scene is marked in the parameters: index 4 for a dungeon, index 13 for holy ground.
    // Index 13 was set to zero above so that other scenes do not carry that mark.
    if (std::holds_alternative<protocol::Dungeon>(scene)) a.area_params[4] = protocol::GENERATED_AREA_DUNGEON_TYPE;
    if (std::holds_alternative<protocol::HolyGround>(scene)) {
        // Holy ground also needs its own town, word ids and area value, which replace the general
        // ones.
        a.town = 1, a.word_ids = {1, 14, 27}, a.area_value = 4;
        a.area_params[13] = protocol::GENERATED_AREA_HOLY_GROUND_MARK;
    }
    return a;
}

protocol::responses::RootTownAdmission sample_root_town_admission(std::uint32_t seed) {
    protocol::responses::RootTownAdmission a;
    a.player = 41 + seed;
    // The bytes count upwards from 0xC0 plus the seed, so the identities of neighbouring seeds
    // differ and a shifted byte is visible.
    for (std::size_t i = 0; i < a.character.size(); ++i) a.character[i] = static_cast<std::uint8_t>(0xC0 + i + seed);
    a.area_server = 3;
    a.pose = {100.0f, 200.0f, 3.0f, 1.5f, 0x180, protocol::PoseMode::Idle};
    a.hp = 10, a.hp_max = 10, a.sp = 0, a.sp_max = 4;
    a.sheet.sheet_word = 7;
    a.sheet.sheet_a = 0x1122334455667788ull;
    a.sheet.sheet_b = 99;
    a.sheet.sheet_c = seed;
    a.sheet.sheet_eight = {1, 2, 3, 4, 5, 6, 7, 8};
    a.sheet.sheet_six = {9, 10, 11, 12, 13, 14};
    a.sheet.sheet_pair = {15, 16};
    a.holdings = random_holdings(seed);
    // The holdings come with a random identity, which is replaced so that they belong to the same
    // character as the admission.
    a.holdings.identity = a.character;
    a.description = card_description_of("Hello");
    return a;
}

protocol::responses::GeneratedFieldAdmission sample_generated_field_admission(const protocol::AreaScene& scene) {
    protocol::responses::GeneratedFieldAdmission a;
    a.area = sample_generated_area(scene);
    if (std::holds_alternative<protocol::Dungeon>(scene)) {
        // A room is present for dungeons alone. It is drawn from a fixed seed and then moved to
        // the first room of dungeon 0. The arena is cleared because only index 2 has one.
        a.room = random_room_admission(3);
        a.room->location = {protocol::Dungeon{0, 0, 0}, 0};
        a.room->boss_arena.reset();
    }
    a.placed = {sample_placed_object(std::holds_alternative<protocol::Dungeon>(scene), 1)};
    // No actor place fits the holy ground.
    if (!std::holds_alternative<protocol::HolyGround>(scene)) a.actors = {sample_field_actor(scene, 2)};
    a.entities = {sample_field_entity(scene, 3)};
    a.flag_b = true;
    return a;
}

}  // namespace ostwend::support

namespace ostwend::support {

std::vector<std::uint8_t> encode_town_player_record(const protocol::TownPlayer& p) {
    AccountRecordBytes b;
    b.be(p.player, 4), b.bytes(p.identity);
    b.u8(p.appearance.character_class), b.u8(p.appearance.model), b.u8(p.appearance.variant),
        b.u8(p.appearance.colour);
    b.u8(p.weapon.category), b.be(p.weapon.entry, 2);
    b.bytes(encode_pose_record(p.pose));
    b.be(p.word, 4);
    b.tag(p.option.has_value());
    if (p.option) b.be(*p.option, 2);
    std::vector<std::uint8_t> transfer;
    // The transfer is written by the protocol's own encoder into a separate buffer and then
    // appended. Unlike the rest of the record, this part is not an independent description of the
    // bytes.
    protocol::encode_pending_transfer(transfer, p.transfer);
    b.bytes(transfer);
    return b.out;
}

namespace {

void account_record_page(AccountRecordBytes& b, const protocol::StatePageHeader& page) {
    // The header takes 14 bytes: tick, player, the two page flags and the echoed value.
    b.be(page.snapshot_tick, 4), b.be(page.player, 4), b.tag(page.first_page), b.tag(page.last_page),
        b.be(page.echo_value, 4);
}

// The session snapshot, the outcome and the optional holdings of both state answers.
template <typename Answer>
void account_record_state_parts(AccountRecordBytes& b, const Answer& s) {
    b.bytes(encode_session_snapshot_record(s.snapshot));
    b.bytes(encode_server_outcome_record(s.outcome));
    b.tag(s.holdings.has_value());
    if (s.holdings) b.bytes(encode_holdings_record(*s.holdings));
}

}  // namespace

// The players stand between the page header and the parts that both state answers share. Their
// count is one byte, so a page cannot hold more than 255.
std::vector<std::uint8_t> encode_town_state_body(const protocol::responses::TownState& s) {
    AccountRecordBytes b;
    account_record_page(b, s.page);
    b.u8(s.players.size());
    for (const auto& p : s.players) b.bytes(encode_town_player_record(p));
    account_record_state_parts(b, s);
    return b.out;
}

// The seed's remainders choose the optional parts, so a row of seeds covers the forms. Seed 5
// gives player 105, word 5, option 0xF005 and a transfer to server 6. Identity, looks and pose are
// taken from a random character.
protocol::TownPlayer sample_town_player(std::uint32_t seed) {
    const protocol::CharacterRecord record = random_character_record(seed);
    protocol::TownPlayer p;
    p.player = 100 + seed;
    p.identity = record.identity;
    p.appearance = record.appearance;
    p.weapon = record.weapon;
    p.pose = record.pose;
    p.word = seed % 3 == 0 ? 0 : seed;
    if (seed % 2 == 1) p.option = static_cast<std::uint16_t>(0xF000 + seed);
    switch (seed % 4) {
        case 0: break;
        case 1: p.transfer = protocol::TransferToServer{static_cast<std::uint16_t>(1 + seed % 6)}; break;
        case 2: p.transfer = protocol::TransferReturn{}; break;
        default: p.transfer = protocol::TransferWithPayload{static_cast<std::uint16_t>(seed), {seed, 14, 0xFFFFFFFF}};
    }
    return p;
}

protocol::responses::TownState sample_town_state(std::uint32_t seed, std::size_t count) {
    protocol::responses::TownState s;
    s.page = {.snapshot_tick = 9000 + seed, .player = 41, .first_page = true, .last_page = seed % 2 == 0,
              .echo_value = 0xABCD0000 + seed};
    // Each seed has a block of 40 players: seed 2 starts at 80 and so at player id 180. With more
    // than 40 players the blocks of neighbouring seeds would overlap.
    for (std::size_t i = 0; i < count; ++i) s.players.push_back(sample_town_player(seed * 40 + static_cast<std::uint32_t>(i)));
    s.snapshot = random_session_snapshot(seed);
    // Tag 0 is the row without a payload.
    s.outcome = random_server_outcome(seed, 0);
    if (seed % 2 == 1) s.holdings = random_holdings(seed);
    return s;
}

}  // namespace ostwend::support

namespace ostwend::support {

std::vector<std::uint8_t> encode_player_state_block_record(const protocol::PlayerStateBlock& block) {
    AccountRecordBytes b;
    b.be(block.value, 4), b.be(block.number, 8);
    b.tag(block.flag_a), b.tag(block.flag_b), b.tag(block.flag_c);
    // Both presence bytes are written before either part, and the parts then follow in the other
    // order, item before state. Writing each byte next to its part would change the layout.
    b.tag(block.state.has_value());
    b.tag(block.item.has_value());
    if (block.item) b.u8(block.item->category), b.be(block.item->entry, 2);
    if (block.state) b.bytes(encode_player_state_record(*block.state));
    return b.out;
}

// Joins the page header, the scalars, the counted lists and the optional parts in wire order. The
// events are written back from their decoded form, the other parts by the encoders above.
std::vector<std::uint8_t> encode_field_state_body(const protocol::responses::FieldState& s) {
    AccountRecordBytes b;
    account_record_page(b, s.page);
    b.be(s.state_b, 8);
    b.tag(s.state_c.has_value());
    if (s.state_c) b.be(*s.state_c, 8);
    account_record_location(b, s.location);
    b.be(s.state_d, 8);
    b.tag(s.flag_a), b.tag(s.flag_b), b.tag(s.flag_c);
    b.u8(s.characters.size());
    for (const auto& record : s.characters) b.bytes(encode_character_record_bytes(record));
    b.u8(s.events.size());
    for (const auto& event : s.events) b.bytes(encode_decoded_field_event(event));
    account_record_state_parts(b, s);
    b.bytes(encode_placed_object_list(s.placed));
    b.bytes(encode_field_actor_list(s.actors));
    b.bytes(encode_field_entity_list(s.entities));
    b.bytes(encode_dungeon_object_page(s.object_page));
    b.bytes(encode_marker_list(s.markers));
    b.bytes(encode_dungeon_marker_list(s.dungeon_markers));
    b.tag(s.tail_flag_a), b.tag(s.tail_flag_b);
    // One byte holds both presence and value: 0 means none and n is sent as n + 1, so 2 goes out
    // as 3. The largest number that can be sent is 254.
    b.u8(s.number ? *s.number + 1 : 0);
    b.bytes(encode_player_state_block_record(s.player_state));
    b.bytes(encode_optional_room_admission(s.room));
    return b.out;
}

protocol::responses::FieldState sample_field_state(std::uint32_t seed, const protocol::AreaLocation& location,
                                                   std::size_t characters, std::size_t events) {
    protocol::responses::FieldState s;
    s.page = {.snapshot_tick = 7000 + seed, .player = 52, .first_page = seed % 2 == 0, .last_page = true,
              .echo_value = 0xBEEF0000 + seed};
    s.state_b = 0x0102030405060708ull + seed;
    if (seed % 2 == 1) s.state_c = 0xFFFFFFFFFFFFFFF0ull;
    s.location = location;
    s.state_d = seed;
    s.flag_a = true, s.flag_c = seed % 3 == 0;
    // Each seed has 64 character seeds of its own, which keeps the records of neighbouring seeds
    // apart up to that many characters.
    for (std::size_t i = 0; i < characters; ++i)
        s.characters.push_back(random_character_record(seed * 64 + static_cast<std::uint32_t>(i)));
    // The events are made as bytes and then read by the real decoder, which gives the typed events
    // the state needs. If decoding fails, the list stays empty, so a test that depends on events
    // should check their number.
    const auto batch = random_field_event_batch(seed, events);
    protocol::BodyReader reader(batch, 0);
    if (auto decoded = protocol::decode_field_events(reader)) s.events = std::move(*decoded);
    s.snapshot = random_session_snapshot(seed);
    // Alternates between the first two rows of the outcome table, neither of which has a payload.
    s.outcome = random_server_outcome(seed, static_cast<std::uint8_t>(seed % 2));
    if (seed % 2 == 0) s.holdings = random_holdings(seed);
    const auto* dungeon = std::get_if<protocol::Dungeon>(&location.scene);
    s.placed = {sample_placed_object(dungeon != nullptr, 1)};
    // Holy ground has no fitting place for an actor, so the list is left empty there.
    if (!std::holds_alternative<protocol::HolyGround>(location.scene)) s.actors = {sample_field_actor(location.scene, 2)};
    s.entities = {sample_field_entity(location.scene, 3)};
    s.markers = {sample_marker(4)};
    if (dungeon) {
        s.object_page = {sample_dungeon_object_entry(*dungeon, 5)};
        s.dungeon_markers = {sample_dungeon_marker(6)};
        // The random room may belong to another dungeon, so its location is replaced by that of
        // the state. The arena then has to be made to fit the new index: 2 gets arena 0 and no
        // arrival, the others no arena.
        s.room = random_room_admission(seed);
        s.room->location = location;
        s.room->boss_arena.reset();
        if (dungeon->index == 2) s.room->boss_arena = 0, s.room->arrival.reset();
    }
    s.tail_flag_b = true;
    // Seeds divisible by four leave the number out and so produce the byte 0. Seed 5 gives 5 % 3 =
    // 2, sent as 3.
    if (seed % 4 != 0) s.number = static_cast<std::uint8_t>(seed % 3);
    s.player_state.value = seed;
    s.player_state.number = 0x55;
    s.player_state.flag_b = true;
    if (seed % 2 == 1) s.player_state.item = protocol::ItemRef{3, 0x0203};
    // The item depends on odd seeds and the state on seeds not divisible by three, so the four
    // combinations occur: 2 has just the state, 3 just the item, 5 both and 6 neither.
    if (seed % 3 != 0) s.player_state.state = random_player_state(seed);
    return s;
}

}  // namespace ostwend::support

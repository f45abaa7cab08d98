#include "support/account_records.hpp"

#include <bit>
#include <initializer_list>
#include <random>
#include <tuple>
#include <utility>

namespace ostwend::support {

namespace {

struct AccountRecordBytes {
    std::vector<std::uint8_t> out;
    void u8(std::uint64_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
    void be(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) u8(v >> (8 * i));
    }
    void f32(float v) { be(std::bit_cast<std::uint32_t>(v), 4); }
    void group(const std::optional<std::array<float, 4>>& g) {
        u8(g ? 1 : 0);
        if (g)
            for (const float v : *g) f32(v);
    }
};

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

std::vector<std::uint8_t> encode_room_admission_record(const protocol::DungeonRoomAdmission& a) {
    AccountRecordBytes b;
    account_record_location(b, a.location);
    b.f32(a.position.x), b.f32(a.position.y), b.f32(a.position.z), b.f32(a.facing);
    b.be(a.room_value, 8);
    b.be(static_cast<std::uint16_t>(a.room_word), 2);
    b.u8(a.room_kind);
    for (const auto p : a.room_params) b.be(p, 4);
    b.u8(a.room_flag ? 1 : 0);
    b.u8(a.doors.size());
    for (const auto& door : a.doors) {
        for (const auto w : door.words) b.be(w, 4);
        b.group(door.first);
        b.group(door.second);
        b.u8(door.door_flag ? 1 : 0);
    }
    b.u8(a.arrival ? 1 : 0);
    if (a.arrival) b.f32(a.arrival->x), b.f32(a.arrival->y), b.f32(a.arrival->z), b.f32(a.arrival->w);
    b.u8(a.boss_arena ? *a.boss_arena : 255);
    return b.out;
}

protocol::DungeonRoomAdmission random_room_admission(std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto below = [&rng](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto extent = [&] { return std::uniform_real_distribution<float>(0.0f, 59999.0f)(rng); };
    auto any = [&] { return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng); };
    protocol::DungeonRoomAdmission a;
    const auto index = static_cast<std::uint8_t>(below(3));
    a.location = {protocol::Dungeon{index, static_cast<std::uint8_t>(below(10)), static_cast<std::uint8_t>(below(15))},
                  static_cast<std::uint32_t>(rng())};
    a.position = {extent(), extent(), std::uniform_real_distribution<float>(-100000.0f, 100000.0f)(rng)};
    a.facing = any();
    a.room_value = (static_cast<std::uint64_t>(rng()) << 32) | rng();
    a.room_word = static_cast<std::int16_t>(below(32768));
    constexpr std::uint8_t kinds[] = {0, 1, 2, 3, 8, 10};
    a.room_kind = kinds[below(6)];
    for (auto& p : a.room_params) p = static_cast<std::uint32_t>(rng());
    a.room_flag = below(2) == 1;
    a.doors.resize(below(5));
    for (auto& door : a.doors) {
        for (auto& w : door.words) w = static_cast<std::uint32_t>(rng());
        if (below(2)) door.first = std::array<float, 4>{any(), any(), any(), any()};
        if (below(2)) door.second = std::array<float, 4>{any(), any(), any(), any()};
        door.door_flag = below(2) == 1;
    }
    if (index == 2) {
        a.boss_arena = static_cast<std::uint8_t>(below(2));
    } else if (below(2)) {
        a.arrival = protocol::RoomPose{extent(), extent(), 0.5f, 1.0f};
    }
    return a;
}

protocol::AreaLocation random_area_location(std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto epoch = static_cast<std::uint32_t>(rng());
    switch (rng() % 3) {
        case 0: return {protocol::Surface{}, epoch};
        case 1: return {protocol::HolyGround{static_cast<std::uint8_t>(rng() % 2)}, epoch};
        default:
            return {protocol::Dungeon{static_cast<std::uint8_t>(rng() % 3), static_cast<std::uint8_t>(rng() % 10),
                                      static_cast<std::uint8_t>(rng() % 15)},
                    epoch};
    }
}

std::vector<std::uint8_t> encode_player_state_record(const protocol::PlayerStateRecord& r) {
    AccountRecordBytes b;
    b.be(r.sequence, 8), b.be(r.revision, 4), b.be(r.player, 4), b.be(r.small_a, 4);
    for (const auto v : r.values_a) b.be(v, 4);
    b.be(r.small_b, 4);
    for (const auto v : r.values_b) b.be(v, 4);
    b.be(r.small_c, 4), b.be(r.choice, 4), b.be(r.flags, 4);
    std::size_t count = 0;
    for (const auto& slot : r.entries) count += slot ? 1 : 0;
    b.u8(count);
    for (const auto& slot : r.entries) {
        if (!slot) continue;
        if (const auto* e = std::get_if<protocol::PlayerStateEntry0>(&*slot)) b.u8(0), b.u8(e->value);
        if (const auto* e = std::get_if<protocol::PlayerStateEntry5>(&*slot)) b.u8(5), b.u8(e->value);
        if (const auto* e = std::get_if<protocol::PlayerStateEntry6>(&*slot)) b.u8(6), b.u8(e->small), b.be(e->value, 2);
        if (const auto* e = std::get_if<protocol::PlayerStateEntry1>(&*slot)) b.u8(1), b.be(e->first, 2), b.be(e->second, 2);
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
    r.player = 1 + below(0xFFFFFFFEu);
    r.small_a = below(12);
    for (auto& v : r.values_a) v = static_cast<std::uint32_t>(rng());
    r.small_b = below(8);
    for (auto& v : r.values_b) v = static_cast<std::uint32_t>(rng());
    r.small_c = below(18);
    r.choice = below(30);
    r.flags = below(8);
    const std::uint32_t filled = below(9);
    for (std::uint32_t i = 0; i < filled; ++i) {
        const auto byte = static_cast<std::uint8_t>(rng());
        const auto word = static_cast<std::uint16_t>(rng());
        const protocol::PlayerStateEntryQuad quad{{static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng()),
                                                   static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())}};
        protocol::PlayerStateEntry e;
        switch (below(7)) {
            case 0: e = protocol::PlayerStateEntry0{byte}; break;
            case 1: e = protocol::PlayerStateEntry1{word, static_cast<std::uint16_t>(rng())}; break;
            case 2: e = protocol::PlayerStateEntry2{quad}; break;
            case 3: e = protocol::PlayerStateEntry3{quad}; break;
            case 4: e = protocol::PlayerStateEntry4{quad}; break;
            case 5: e = protocol::PlayerStateEntry5{byte}; break;
            default: e = protocol::PlayerStateEntry6{static_cast<std::uint8_t>(below(10)), word}; break;
        }
        r.entries[i] = e;
    }
    return r;
}

FieldEventBytes& FieldEventBytes::u8(std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    return *this;
}
FieldEventBytes& FieldEventBytes::u16(std::uint64_t v) { return u8(v >> 8).u8(v); }
FieldEventBytes& FieldEventBytes::u32(std::uint64_t v) { return u16(v >> 16).u16(v); }
FieldEventBytes& FieldEventBytes::u64(std::uint64_t v) { return u32(v >> 32).u32(v); }
FieldEventBytes& FieldEventBytes::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
FieldEventBytes& FieldEventBytes::bits(std::uint32_t v) { return u32(v); }
FieldEventBytes& FieldEventBytes::actor_player(std::uint32_t id) { return u8(0).u32(id); }
FieldEventBytes& FieldEventBytes::actor_entity(std::uint64_t id) { return u8(1).u64(id); }
FieldEventBytes& FieldEventBytes::quad(float x, float y, float z, float w) { return f32(x).f32(y).f32(z).f32(w); }
FieldEventBytes& FieldEventBytes::placement(float x, float y, float z, float w) { return quad(x, y, z, w); }
FieldEventBytes& FieldEventBytes::tail(std::optional<std::uint16_t> value) {
    if (!value) return u8(0);
    return u8(1).u16(*value).u8(*value & 1).u8((*value >> 1) & 1);
}
FieldEventBytes& FieldEventBytes::header(std::uint64_t id, std::uint64_t frame, std::uint8_t kind) {
    return u64(id).u64(frame).u8(kind);
}
FieldEventBytes& FieldEventBytes::raw(const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return *this;
}

namespace {

// Draws the fields of one event; every rule is met by what it picks.
struct FieldEventDraw {
    std::mt19937 rng;
    FieldEventBytes w;

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    std::uint32_t range(std::uint32_t lo, std::uint32_t hi) { return lo + below(hi - lo + 1); }
    std::uint16_t pick(std::initializer_list<std::uint16_t> set) { return *(set.begin() + below(set.size())); }
    bool coin() { return below(2) == 1; }
    float any() { return std::uniform_real_distribution<float>(-5000.0f, 5000.0f)(rng); }
    float positive() { return std::uniform_real_distribution<float>(0.001f, 100.0f)(rng); }

    void player() { w.u32(1 + below(0xFFFFFFFEu)); }
    void entity() { w.u64(((static_cast<std::uint64_t>(rng()) << 32) | rng()) | 1u); }
    void actor() {
        if (coin()) w.actor_player(1 + below(0xFFFFFFFEu));
        else w.actor_entity((static_cast<std::uint64_t>(rng()) << 32) | rng() | 2u);
    }
    void flag() { w.u8(below(2)); }
    void placement() { w.placement(any(), any(), any(), coin() ? 1.0f : 2.0f); }
    void finite3() { w.f32(any()).f32(any()).f32(any()); }
    void finite4() { finite3(), w.f32(any()); }
    void raw_float() { w.bits(static_cast<std::uint32_t>(rng())); }
    void tail() { w.tail(coin() ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(rng())) : std::nullopt); }
    void skill(std::uint16_t s) { w.u16(s); }
    void word() { w.u16(rng()); }
    void words(int n) {
        for (int i = 0; i < n; ++i) word();
    }
    void span_kind(std::uint16_t odd, std::uint32_t odd_limit, std::uint32_t even_limit) {
        entity();
        const bool even = coin();
        skill(even ? odd + 1 : odd);
        w.u8(below(even ? even_limit : odd_limit));
        placement(), placement(), raw_float(), raw_float();
    }
    void entity_placement_flag() { entity(), placement(), flag(); }
    void player_placement_value(bool nonzero) { player(), placement(), w.u16(nonzero ? 1 + below(0xFFFF) : rng()); }
};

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
            const std::uint32_t both = d.below(3);  // flag_b and flag_c never both set
            w.u8(both == 1).u8(both == 2);
            break;
        }
        case 7: d.player_placement_value(true), d.flag(); break;
        case 8: d.player_placement_value(true); break;
        case 9: {
            d.entity();
            const bool player = d.coin();
            if (player) w.actor_player(1 + d.below(1000));
            else w.actor_entity(1 + d.below(1000));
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
            const bool none = d.coin();
            w.u64(none ? 0 : 7 + d.below(1000));
            d.actor(), d.placement(), w.u32(1 + d.below(0xFFFFFFFEu));
            d.skill(none ? 0 : d.pick({150, 155, 295}));
            break;
        }
        case 14: {
            d.entity();
            const bool player = d.coin();
            if (player) w.actor_player(5);
            else w.actor_entity(5);
            w.f32(d.coin() ? -0.0f : d.positive());
            d.placement(), w.f32(d.any()), d.placement();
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
            d.skill(s), w.u16(d.below(s % 2 == 1 ? 8 : 16));
            d.finite3(), d.finite3(), w.u32(d.below(0x80000000u)), w.u32(d.below(0x80000000u));
            break;
        }
        case 18:
            d.entity(), d.skill(d.pick({213, 214, 233, 278})), w.u8(d.below(4)), d.placement(), d.placement();
            break;
        case 19: {
            const std::uint32_t a = 1 + d.below(1000);
            w.u32(a).u32(a + 1 + d.below(1000)), d.placement(), d.tail();
            break;
        }
        case 20: d.entity(), d.actor(), d.placement(), d.skill(d.range(178, 180)); break;
        case 22: {
            d.entity();
            const std::uint16_t s = d.pick({215, 216, 235, 236, 247, 248, 267, 268, 279, 280});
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
            struct Bound {
                std::uint16_t skill;
                std::uint32_t variants;
                std::uint32_t subvariants;
            };
            constexpr Bound bounds[] = {{195, 8, 4},  {196, 15, 4}, {227, 8, 1}, {228, 15, 1}, {275, 8, 1},
                                        {276, 15, 1}, {223, 15, 4}, {259, 3, 1}, {260, 8, 1}};
            const Bound& b = bounds[d.below(9)];
            d.skill(b.skill), w.u8(d.below(b.variants)), w.u8(d.below(b.subvariants));
            for (int i = 0; i < 5; ++i) d.placement();
            break;
        }
        case 26:
            d.entity(), d.skill(d.pick({203, 204, 219, 220, 251, 252, 283, 284})), w.u8(0).u8(0), d.placement();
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
            const Bound& b = bounds[d.below(6)];
            d.skill(b.skill), w.u8(d.below(b.variants)), d.placement(), d.placement();
            if (b.skill <= 256 && d.coin()) w.u8(1), d.placement();
            else w.u8(0);
            d.raw_float(), d.raw_float();
            break;
        }
        case 36: d.entity(), d.placement(), d.placement(), d.flag(); break;
        case 37: d.entity(), d.skill(d.pick({203, 204, 251, 252, 283, 284})), d.placement(), d.placement(); break;
        case 38:
            d.entity(), d.placement(), d.flag();
            if (d.coin()) w.u8(1).u32(d.rng());
            else w.u8(0);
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
            const bool condition = d.coin();
            w.u8(condition ? 1 : 0).u16(condition ? d.pick({156, 162}) : d.range(1, 9999)), d.flag();
            break;
        }
        case 52: d.entity(), d.player(), d.placement(), d.flag(); break;
        case 53: d.entity(), d.placement(); break;
        case 54: d.player(), d.flag(); break;
        case 55: {
            d.entity(), d.player(), d.skill(d.range(6, 149));
            if (d.coin()) w.u16(2).u32(d.below(13));
            else w.u16(0x8002).u32(0);
            d.placement();
            break;
        }
        case 56: d.entity(), d.placement(), d.placement(), w.u8(d.below(3)); break;
        case 57: w.raw(encode_player_state_record(random_player_state(d.rng()))); break;
        case 58: w.u8(d.pick({45, 46, 47, 48, 51})), d.placement(); break;
        case 59:
            d.flag(), w.f32(d.any()).f32(d.any()).f32(d.coin() ? 100000.0f : -100000.0f).f32(d.any());
            break;
        case 60: d.entity(), d.player(), d.skill(d.pick({187, 192, 296, 303})), d.placement(); break;
        case 61: d.entity(), d.entity(), d.player(), d.skill(d.pick({187, 190, 300})), d.placement(); break;
        case 62: d.entity(), d.player(), d.placement(); break;
        case 63: d.actor(), d.actor(), w.u8(d.below(5)), w.f32(d.positive()), d.placement(); break;
        case 64:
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
    void put(const protocol::ActorRef& a) {
        if (const auto* p = std::get_if<protocol::PlayerId>(&a)) w.actor_player(static_cast<std::uint32_t>(*p));
        else w.actor_entity(static_cast<std::uint64_t>(std::get<protocol::EntityId>(a)));
    }
    void put(const protocol::ItemRef& i) { w.u8(i.category).u16(i.entry); }
    void put(const protocol::PlayerStateRecord& r) { w.raw(encode_player_state_record(r)); }
    void put(const protocol::FieldEventTail& t) { w.u16(t.value).u8(t.flag_a).u8(t.flag_b); }
    void put(const protocol::Finite3& t) { w.f32(t.x).f32(t.y).f32(t.z); }
    template <typename Quad>
        requires requires(Quad q) { q.w; }
    void put(const Quad& q) {
        w.quad(q.x, q.y, q.z, q.w);
    }
    template <typename T, std::size_t N>
    void put(const std::array<T, N>& values) {
        for (const auto& v : values) put(v);
    }
    template <typename T>
    void put(const std::optional<T>& v) {
        w.u8(v ? 1 : 0);
        if (v) put(*v);
    }
};

}  // namespace

std::vector<std::uint8_t> random_field_event(std::uint32_t seed, std::uint8_t kind) {
    FieldEventDraw d{std::mt19937(seed), {}};
    d.w.header((static_cast<std::uint64_t>(d.rng()) << 32) | d.rng() | 1u, d.coin() ? 0 : d.rng(), kind);
    field_event_draw_body(d, kind);
    return std::move(d.w.out);
}

std::vector<std::uint8_t> random_field_event_batch(std::uint32_t seed, std::size_t count) {
    std::mt19937 rng(seed);
    FieldEventBytes w;
    w.u8(count);
    for (std::size_t i = 0; i < count; ++i)
        w.raw(random_field_event(rng(), FIELD_EVENT_WIRE_KINDS[rng() % FIELD_EVENT_WIRE_KINDS.size()]));
    return std::move(w.out);
}

std::vector<std::uint8_t> encode_decoded_field_event(const protocol::FieldEvent& event) {
    FieldEventBytes w;
    w.header(event.id, event.frame, protocol::field_event_kind(event));
    FieldEventWriteBack back{w};
    std::visit([&back](const auto& body) { std::apply([&back](const auto&... f) { (back.put(f), ...); }, body.wire()); },
               event.body);
    return std::move(w.out);
}

}  // namespace ostwend::support

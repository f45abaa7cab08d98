#include "support/account_records.hpp"

#include <bit>
#include <random>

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

}  // namespace ostwend::support

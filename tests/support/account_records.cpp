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

}  // namespace ostwend::support

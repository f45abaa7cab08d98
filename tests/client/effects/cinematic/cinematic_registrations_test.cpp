/*
 * Checks that each of seven register functions puts one object into a cinematic world, records its
 * owner, and keeps the first program when the same owner comes again. A table gives each family
 * one function that places a program carrying a number chosen by the caller and one that reads
 * this number back from the family's own owner map, so the shared test bodies can tell which
 * program was kept. Another test fills the slots first and expects the refusal to leave no entry
 * behind. The last test steers registered owners and checks which map answers.
 */
#include "client/effects/cinematic/cinematic_registrations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>

namespace ostwend::client {
namespace {

using data::NativeFloat;
using data::NativeVec4;

// Keeps the bit pattern of each host float, so quads built from the same numbers compare equal bit
// for bit.
NativeVec4 register_t_quad(float x, float y, float z) {
    return {NativeFloat{std::bit_cast<std::uint32_t>(x)}, NativeFloat{std::bit_cast<std::uint32_t>(y)},
            NativeFloat{std::bit_cast<std::uint32_t>(z)}, data::NATIVE_ONE};
}

// Shared by the families that take a steering input: the optional first field stays empty and the
// steer byte is 1.
const SteeringInput REGISTER_T_INPUT{std::nullopt, register_t_quad(5, 6, 7), 1};

struct RegisterTFamily {
    const char* name;
    std::function<bool(data::CinematicWorld&, std::uint64_t, std::uint32_t)> place;  // a program marked by the word
    // Gives nullopt when the family's own map has no entry for the owner, which is how the tests
    // see that nothing was stored.
    std::function<std::optional<std::uint32_t>(const data::CinematicWorld&, std::uint64_t)> mark;
    // Index of the placed object's alternative in the variant held by world.globals.
    std::uint8_t kind;
};

const data::CinematicClip REGISTER_T_CLIP{12, true};

// The readers use EXPECT and not ASSERT, because a failing ASSERT returns without a value and
// would not compile in a lambda that has to return one.
const RegisterTFamily REGISTER_T_FAMILIES[] = {
    {"point", [](auto& w, auto o, auto m) { return register_point_cinematic(w, o, register_t_quad(1, 2, 3), 3, m); },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.ground_owners.find(o);
         if (it == w.ground_owners.end()) return std::nullopt;
         return it->second.code;
     },
     0},
    {"x203",
     [](auto& w, auto o, auto m) {
         data::WaterOwner p;
         p.counter = static_cast<std::int32_t>(m);
         // Set on purpose: the reader expects false, so registration has to clear the flag and not
         // pass the caller's value through.
         p.alternate_codes = true;
         return register_x203_cinematic(w, o, p, REGISTER_T_INPUT);
     },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.water_owners.find(o);
         if (it == w.water_owners.end()) return std::nullopt;
         EXPECT_FALSE(it->second.alternate_codes);
         return static_cast<std::uint32_t>(it->second.counter);
     },
     1},
    {"x605",
     [](auto& w, auto o, auto m) {
         data::BurstOwner p;
         p.burst.step = m;
         // Set so that the reader can prove registration clears it, while live_objects goes the
         // other way and must come back as 1.
         p.owner_flag = true;
         return register_x605_cinematic(w, o, p, REGISTER_T_INPUT, REGISTER_T_CLIP);
     },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.burst_owners.find(o);
         if (it == w.burst_owners.end()) return std::nullopt;
         EXPECT_EQ(it->second.live_objects, 1u);
         EXPECT_FALSE(it->second.owner_flag);
         EXPECT_EQ(it->second.animation, REGISTER_T_CLIP);
         return it->second.burst.step;
     },
     3},
    {"x403",
     [](auto& w, auto o, auto m) {
         data::WoodOwner p;
         p.burst.step = m;
         return register_x403_cinematic(w, o, p, REGISTER_T_INPUT, REGISTER_T_CLIP);
     },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.wood_owners.find(o);
         if (it == w.wood_owners.end()) return std::nullopt;
         EXPECT_EQ(it->second.live_objects, 1u);
         EXPECT_EQ(it->second.animation, REGISTER_T_CLIP);
         return it->second.burst.step;
     },
     4},
    {"falling",
     [](auto& w, auto o, auto m) {
         data::FallingOwner p;
         p.clocks[0].time = m;
         return register_falling_cinematic(w, o, p, REGISTER_T_INPUT);
     },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.falling_owners.find(o);
         if (it == w.falling_owners.end()) return std::nullopt;
         return it->second.clocks[0].time;
     },
     6},
    {"wave",
     [](auto& w, auto o, auto m) {
         data::ThunderOwner p;
         p.group.count = m;
         return register_wave_cinematic(w, o, p, REGISTER_T_INPUT);
     },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.thunder_owners.find(o);
         if (it == w.thunder_owners.end()) return std::nullopt;
         return it->second.group.count;
     },
     7},
    {"clump",
     [](auto& w, auto o, auto m) {
         data::HomingRecord p;
         // The counter has 16 bits, so a mark must stay below 65536 to be read back whole; the
         // tests use 11 to 13.
         p.finale_counter = static_cast<std::uint16_t>(m);
         // Projectiles 0, 2 and 3 give the reader its three cases: none there, one that shows a
         // clip, and one that shows a model.
         p.projectiles[2].emplace().element_index = 1;  // a clip kind
         p.projectiles[3].emplace().element_index = 2;  // a model kind
         return register_clump_cinematic(w, o, p, REGISTER_T_INPUT,
                                         std::make_shared<const data::CinematicClip>(REGISTER_T_CLIP));
     },
     [](const auto& w, auto o) -> std::optional<std::uint32_t> {
         const auto it = w.homing_owners.find(o);
         if (it == w.homing_owners.end()) return std::nullopt;
         // Only the projectiles there are that show a clip play the shared clip.
         EXPECT_EQ(it->second.clocks[0].clip, nullptr);
         EXPECT_NE(it->second.clocks[2].clip, nullptr);
         EXPECT_EQ(it->second.clocks[3].clip, nullptr);
         return it->second.finale_counter;
     },
     8},
};

// A pool entry of 0 is a free slot; a used one holds its slot number plus one, as slot 700 holds
// 701 in the test below.
std::size_t register_t_objects(const data::CinematicWorld& world) {
    return static_cast<std::size_t>(std::ranges::count_if(world.pool, [](std::uint32_t e) { return e != 0; }));
}

TEST(CinematicRegistrations, EachFamilyPlacesOneObjectAndKeepsTheFirstProgramOfAnOwner) {
    for (const RegisterTFamily& family : REGISTER_T_FAMILIES) {
        SCOPED_TRACE(family.name);
        // A fresh world for each family, so the first object has to land in slot 0 and owners of
        // one family can't block the next.
        data::CinematicWorld world;
        ASSERT_TRUE(family.place(world, 40, 11));
        EXPECT_EQ(register_t_objects(world), 1u);
        ASSERT_TRUE(world.globals[0].has_value());
        EXPECT_EQ(world.globals[0]->index(), family.kind);
        EXPECT_EQ(family.mark(world, 40), 11u);
        // The same owner again: the new program is dropped.
        EXPECT_FALSE(family.place(world, 40, 12));
        EXPECT_EQ(family.mark(world, 40), 11u);
        EXPECT_EQ(register_t_objects(world), 1u);
        // An owner any map knows is refused too.
        world.delayed_owners[41];
        EXPECT_FALSE(family.place(world, 41, 13));
        // The refusal must come before anything is written: owner 41 is known to the delayed map,
        // yet the family's own map still has no entry for it.
        EXPECT_EQ(family.mark(world, 41), std::nullopt);
    }
}

TEST(CinematicRegistrations, AFullWorldLeavesTheOwnerUnregisteredSoALaterEventMayStartIt) {
    for (const RegisterTFamily& family : REGISTER_T_FAMILIES) {
        SCOPED_TRACE(family.name);
        data::CinematicWorld world;
        // Takes each slot directly, without an owner, so the refusal below can come only from the
        // lack of room.
        for (std::size_t i = 0; i < data::CINEMATIC_SLOTS; ++i)
            ASSERT_TRUE(data::insert_cinematic_object(world.globals, world.pool, data::GroundFadeObject{}));
        EXPECT_FALSE(family.place(world, 40, 11));
        EXPECT_EQ(family.mark(world, 40), std::nullopt);
        // An entry left behind here would make the retry further down fail, since a known owner is
        // refused even when a slot is free.
        EXPECT_FALSE(data::cinematic_owner_registered(world, 40));
        // A slot is held in both arrays, so both are cleared to give slot 700 back.
        world.globals[700].reset();
        world.pool[700] = 0;
        EXPECT_TRUE(family.place(world, 40, 12));
        EXPECT_EQ(world.pool[700], 701u);
    }
}

TEST(SetCinematicInput, SteersTheFirstMapHoldingTheOwnerAndNeverTheGroundSchedulers) {
    data::CinematicWorld world;
    ASSERT_TRUE(register_x203_cinematic(world, 1, {}, {}));
    ASSERT_TRUE(register_point_cinematic(world, 2, register_t_quad(1, 2, 3), 4, 16));
    // Owner 3 sits in two maps at once (not something a registration makes): the water map is searched first.
    world.water_owners[3];
    world.thunder_owners[3];
    const SteeringInput input{register_t_quad(9, 9, 9), register_t_quad(5, 6, 7), 2};
    EXPECT_TRUE(set_cinematic_input(world, 1, input));
    EXPECT_EQ(world.water_owners.at(1).moved_position, input.target);
    EXPECT_TRUE(world.water_owners.at(1).moved);
    // A copy and not a reference, since a reference would compare the owner with itself after the
    // call.
    const data::GroundOwner ground = world.ground_owners.at(2);
    EXPECT_FALSE(set_cinematic_input(world, 2, input));
    EXPECT_EQ(world.ground_owners.at(2), ground);
    EXPECT_TRUE(set_cinematic_input(world, 3, input));
    EXPECT_TRUE(world.water_owners.at(3).moved);
    EXPECT_FALSE(world.thunder_owners.at(3).moved);
    // No map holds owner 99, so the call reports false.
    EXPECT_FALSE(set_cinematic_input(world, 99, input));
    // A steer byte of 0 leaves the owner unmoved at the new target.
    EXPECT_TRUE(set_cinematic_input(world, 1, SteeringInput{std::nullopt, register_t_quad(1, 1, 1), 0}));
    EXPECT_FALSE(world.water_owners.at(1).moved);
}

}  // namespace
}  // namespace ostwend::client

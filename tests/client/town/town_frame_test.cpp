/*
 * Exercises the town's per-frame logic with GoogleTest: which gate, shop, NPC or player takes the
 * focus, and what a frame does with motion events, interface requests, cameras, sounds and fades.
 * A test usually builds a small town with frame_town, writes its inputs straight into the
 * TownMode, and runs update_town_frame or town_mode_step. It then reads the results back from the
 * same object, such as sound requests, departure state and camera mode, or from the returned draw
 * list. Since state stays in the town between calls, the number and order of steps matter in tests
 * that run several. Later fixtures add a camera, a storage dummy, a gate, or an avatar with a
 * manual clock.
 */
#include "client/town/town_frame.hpp"

#include "client/effects/transfer/transfer_effect.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/town/town_values.hpp"
#include "data/scene/scene_resource.hpp"
#include "draw/draw_list.hpp"
#include "fieldui/commerce/shop_window.hpp"
#include "support/avatar_archive.hpp"
#include "support/manual_clock.hpp"
#include "world/character/player_camera.hpp"
#include "world/collision/collision_world.hpp"
#include "world/collision/dynamic_colliders.hpp"
#include "world/model/host_matrix.hpp"
#include "world/model/scene_cache.hpp"
#include "world/town/town_effects.hpp"
#include "support/warp_particle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <cmath>
#include <cstring>

namespace ostwend::client {
namespace {

data::NativeVec4 at(float x, float y, float z = 0.0f) {
    return {float_word(x), float_word(y), float_word(z), data::NATIVE_ONE};
}

/// A walking town without a scene, its player standing at the origin facing +y's opposite (facing 0).
std::unique_ptr<TownMode> frame_town() {
    auto town = std::make_unique<TownMode>();
    // The departure table calls state 2 standing. Tests that expect an untouched clock compare
    // against this value.
    town->motion.clock.state = 2;
    town->town_id = TownId{2};
    return town;
}

// Puts the shown position and the motion's starting point at the same place, so the player stays
// there unless a test pushes another sample. Only the last identity byte is set, which is enough
// to tell players apart and to order them.
RemotePlayer remote_at(float x, float y, std::uint8_t id_byte, float z = 0.0f) {
    RemotePlayer p;
    p.shown = {.x = x, .y = y, .z = z};
    p.motion = new_remote_motion(0.0, x, y, z, 0.0f, false);
    p.identity[15] = id_byte;
    return p;
}

TEST(TownFocus, GateSpotsAndNpcsByDistanceAndFacing) {
    // Facing 0 looks along (0, -1).
    const auto gate = std::optional(at(0.0f, -300.0f));
    // The player stands on the gate's x axis position and only y changes, so the distance to the
    // gate is c.y + 300. A facing near 0 looks at the gate and one near 3 looks almost straight
    // away from it.
    struct GateCase {
        float y, facing;
        bool near;
    };
    // At y -135 the gate is 165 away and counts even with the player's back turned. At 300 the
    // facing decides, with the limit between 1.19 and 1.21 radians. At y 106 the distance is 406,
    // which is too far even when looking straight at it.
    for (const GateCase& c : {GateCase{-135.0f, 3.0f, true}, GateCase{0.0f, 0.0f, true}, GateCase{0.0f, 3.0f, false},
                              GateCase{0.0f, 1.19f, true}, GateCase{0.0f, 1.21f, false},
                              GateCase{106.0f, 0.0f, false}}) {
        EXPECT_EQ(near_gate(gate, at(0, c.y), c.facing), c.near) << c.y << " " << c.facing;
    }
    EXPECT_FALSE(near_gate(std::nullopt, at(0, 0), 0.0f));

    // Town id 1's weapon shop (2400, -2450) and storage (2400, 2450): standing between them at equal distance.
    EXPECT_EQ(shop_spot_focus(TownId{1}, at(2400.0f, 0.0f), 0.0f), std::nullopt);  // both beyond 445
    // The weapon shop at y -2450 is 150 away here, so it is found although facing 3 looks away
    // from it. The next two lines stand 300 away, past the inner radius, where only the facing
    // separates a hit from a miss.
    EXPECT_EQ(shop_spot_focus(TownId{1}, at(2400.0f, -2300.0f), 3.0f), std::uint8_t{0});  // inside 205
    EXPECT_EQ(shop_spot_focus(TownId{1}, at(2400.0f, -2150.0f), 0.0f), std::uint8_t{0});  // facing it
    EXPECT_EQ(shop_spot_focus(TownId{1}, at(2400.0f, -2150.0f), 3.0f), std::nullopt);     // turned away
    // On the homebrew map 250 is inside the larger inner radius whatever the facing; elsewhere it is not.
    EXPECT_EQ(shop_spot_focus(TownId{5}, at(0.0f, -12262.0f, 2098.4f), 3.0f), std::uint8_t{0});
    // At y -2200 the shop is 250 away, outside the 205 radius, so a turned player finds nothing.
    // This is the counterpart of the check above, where the same 250 is enough in town 5.
    EXPECT_EQ(shop_spot_focus(TownId{1}, at(2400.0f, -2200.0f), 3.0f), std::nullopt);
    // A spot far below the player is out of reach in three dimensions.
    EXPECT_EQ(shop_spot_focus(TownId{4}, at(6250.0f, 0.0f, 300.0f), 0.0f), std::nullopt);
    // Same x, y and facing as the check before, with only the height changed from 300 to -200. The
    // differing results therefore come from the height alone, so a distance measured on the ground
    // plane would fail one of them.
    EXPECT_EQ(shop_spot_focus(TownId{4}, at(6250.0f, 0.0f, -200.0f), 0.0f), std::uint8_t{0});

    // The colliders get ids 11, 12 and 13 because npc_focus returns the collider's id and not the
    // index in the vector.
    std::vector<TownNpc> npcs(3);
    npcs[0].position = at(0.0f, -100.0f, 151.0f);  // near but too high
    npcs[0].collider.id = 11;
    npcs[1].position = at(0.0f, -140.0f);
    npcs[1].collider.id = 12;
    npcs[2].position = at(0.0f, 140.0f);  // as near, behind: the first stays chosen
    npcs[2].collider.id = 13;
    // NPCs 12 and 13 are both 140 away, one in front and one behind. Replacing the best candidate
    // on an equal distance would return 13 here.
    EXPECT_EQ(npc_focus(npcs, at(0, 0), 0.0f), 12u);
    npcs[1].position = at(0.0f, -300.0f);
    // With 12 moved out to 300, NPC 13 is the nearest at 140. It is found with the player's back
    // to it at facing 0 and again when faced at 3.1, so at this distance the facing plays no part.
    EXPECT_EQ(npc_focus(npcs, at(0, 0), 0.0f), 13u);
    EXPECT_EQ(npc_focus(npcs, at(0, 0), 3.1f), 13u);
    npcs[2].position = at(0.0f, 300.0f);
    // Both remaining NPCs are 300 away, straight ahead of and behind facing 0. At facing 1.6 the
    // player looks sideways, about 1.6 radians from one and 1.54 from the other, so neither is
    // chosen.
    EXPECT_EQ(npc_focus(npcs, at(0, 0), 1.6f), std::nullopt);
}

TEST(TownFocus, PartyMembersTieOnTheSmallerIdentity) {
    // The players live in an unordered map, whose iteration order is unspecified. Two members at
    // the same distance therefore need a rule of their own, or the focus could depend on the map's
    // layout.
    std::unordered_map<std::uint32_t, RemotePlayer> players;
    players.emplace(5, remote_at(100.0f, 0.0f, 0x20));
    players.emplace(6, remote_at(-100.0f, 0.0f, 0x10));
    players.emplace(7, remote_at(0.0f, -50.0f, 0x30));  // nearest, but not in the party
    TownFocus focus;
    focus.interaction = true;
    // The party lists 0x20 before 0x10, so an implementation that keeps the first member on a tie
    // would give 0x20 and fail. It also makes party[1] the member 0x10, which is the one marked
    // absent further down.
    for (const std::uint8_t b : {0x20, 0x10}) {
        PartyMember m{.present = true};
        m.identity[15] = b;
        focus.party.push_back(m);
    }
    EXPECT_EQ(party_member_focus(players, focus, at(0, 0), 0.0f).value()[15], 0x10);

    // A partner lock keeps only the partner; a member away or appearing is skipped; a busy window finds none.
    focus.partner_state = 1;
    // The lock names 0x20, the member that loses the tie above, so the result can only come from
    // the lock and not from the ordinary choice.
    focus.partner[15] = 0x20;
    EXPECT_EQ(party_member_focus(players, focus, at(0, 0), 0.0f).value()[15], 0x20);
    focus.partner_state = 0;
    focus.party[1].present = false;
    EXPECT_EQ(party_member_focus(players, focus, at(0, 0), 0.0f).value()[15], 0x20);
    // Player 5 is identity 0x20, the last candidate left once 0x10 is away. Marking it as
    // appearing leaves nobody, and clearing the flag again before the busy check makes sure that
    // the busy word alone causes the empty result there.
    players.at(5).appearing = true;
    EXPECT_EQ(party_member_focus(players, focus, at(0, 0), 0.0f), std::nullopt);
    players.at(5).appearing = false;
    focus.busy_word = 1;
    EXPECT_EQ(party_member_focus(players, focus, at(0, 0), 0.0f), std::nullopt);
}

TEST(TownFocus, NpcsTurnTheShortWayAtMostAStepAtATime) {
    struct Case {
        float current, target, next;
    };
    // A turn moves at most 0.15 radians. From -3.0 to 3.0 the plain difference is 6.0, which wraps
    // to about -0.283; one step gives -3.15, and adding a full turn gives 3.1331854. From -3.1 to
    // 3.1 the wrapped difference is smaller than a step, so the target itself is returned.
    const Case cases[] = {
        {-3.0f, 3.0f, 3.1331854f},  // through pi, not through 0: -3.15 wrapped into range
        {-3.1f, 3.1f, 3.1f},        // the short way is 0.083 across pi
        {0.0f, 0.1f, 0.1f},
        {0.0f, 1.0f, 0.15f},
        {1.0f, NAN, 1.0f},              // a non-finite difference counts as 0
    };
    for (const Case& c : cases) EXPECT_NEAR(turn_towards(c.current, c.target), c.next, 1e-5) << c.current;
}

TEST(TownFocusDeathTest, TownIdOutsideTheSixStops) {
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so the id must end the process with this message; returning an empty focus would not pass.
    EXPECT_DEATH(shop_spot_focus(TownId{7}, at(0, 0), 0.0f), "unsupported Lathrim Zere Dezezu 7");
}

TEST(TownFrame, ClipTimesAndAlphas) {
    // A looping clip of 4 frames shows its last frame on the step it wraps, then starts again from 0.
    struct ClipCase {
        std::uint32_t time, step, frames;
        bool loops;
        std::uint32_t next;
    };
    // Times count 256 to a frame, so the last of 4 frames starts at 768. From 512 a step of 256
    // reaches it: the held clip stays at 768 and the looping one goes to 0. 700 + 100 = 800 also
    // lies in the last frame, so it wraps to 0 too and does not keep the remaining 32.
    const ClipCase clips[] = {
        {0, 256, 4, false, 256},     {512, 256, 4, false, 768}, {768, 256, 4, false, 768},  // held
        {512, 256, 4, true, 0},      {700, 100, 4, true, 0},    {768, 256, 4, true, 768},   // 3 → 3 stays
        {0, 352, 4, true, 352},      {0, 256, 0, true, 0},                                  // no frames: one
    };
    for (const ClipCase& c : clips)
        EXPECT_EQ(step_clip_time(c.time, c.step, c.frames, c.loops), c.next) << c.time << " " << c.loops;

    struct AlphaCase {
        bool appearing, leaving;
        std::uint16_t age;
        float alpha;
    };
    // Arrivals fade in between ages 50 and 70, as (age - 50) / 20, so 60 gives 0.5. Departures
    // fade out between 21 and 41, as (41 - age) / 20, so 31 gives 0.5. Outside these ranges the
    // alpha is clamped, which the ages 90 and 900 check.
    for (const AlphaCase& c : {AlphaCase{true, false, 50, 0.0f}, AlphaCase{true, false, 60, 0.5f},
                               AlphaCase{true, false, 70, 1.0f}, AlphaCase{true, false, 90, 1.0f},
                               AlphaCase{false, true, 21, 1.0f}, AlphaCase{false, true, 31, 0.5f},
                               AlphaCase{false, true, 41, 0.0f}, AlphaCase{false, true, 900, 0.0f},
                               AlphaCase{false, false, 0, 1.0f}}) {
        RemotePlayer p;
        p.appearing = c.appearing;
        p.leaving = c.leaving;
        (c.appearing ? p.appear_age : p.leave_age) = c.age;
        EXPECT_FLOAT_EQ(remote_player_alpha(p), c.alpha) << c.appearing << " " << c.age;
    }

}

// Filters the requests by kind and keeps their order. Kind 2 carries its number in a, while the
// other kinds are read from effect, so the caller's choice of kind also picks the field that is
// compared.
std::vector<std::int64_t> effects_of(const std::vector<SoundRequest>& requests, std::int32_t kind) {
    std::vector<std::int64_t> effects;
    for (const SoundRequest& r : requests)
        if (r.kind == kind) effects.push_back(kind == 2 ? r.a : r.effect);
    return effects;
}

TEST(TownFrame, TransferMomentsGiveOneWarpSoundEach) {
    support::ManualClock clock;
    auto town = frame_town();
    town->clock = &clock;
    auto arriving = remote_at(10.0f, 20.0f, 1);
    arriving.appearing = true;
    // The arrival's moment is age 30, so starting at 29 places it in the second step, the same one
    // in which the leaving player is seen at age 1. Both ages rise by one each step and pass their
    // moment once, which is why later steps stay silent.
    arriving.appear_age = 29;
    auto leaving = remote_at(30.0f, 40.0f, 2);
    leaving.leaving = true;
    leaving.leave_age = 0;
    town->remote_players.emplace(3, std::move(arriving));
    town->remote_players.emplace(4, std::move(leaving));

    // Step 1: the leaving player reaches leave age 1 as it is drawn; step 2 is its moment and the arrival's.
    std::vector<std::size_t> warps;
    for (int step = 0; step < 4; ++step) {
        // Emptied before each step so that the count covers this step alone.
        town->sound_requests.clear();
        town_mode_step(*town);
        warps.push_back(effects_of(town->sound_requests, 1).size());
    }
    EXPECT_EQ(warps, (std::vector<std::size_t>{0, 2, 0, 0}));
    EXPECT_EQ(town->remote_players.at(3).appear_age, 33);
    EXPECT_EQ(town->remote_players.at(4).leave_age, 4);

    // An appearing player older than 70 stops appearing and takes its gait from its last pose.
    auto& p = town->remote_players.at(3);
    p.appear_age = 71;
    p.pose.pose_mode = protocol::PoseMode::Run;
    p.logical_time = 512;
    town_mode_step(*town);
    EXPECT_FALSE(p.appearing);
    // The run pose maps to motion state 5. The clip time restarts from 0 with the new state; the
    // 512 set above would otherwise start the new gait in the middle of its clip.
    EXPECT_EQ(p.motion_state, 5);
    EXPECT_EQ(p.logical_time, 0u);

    // The local player's own transfer events give one warp sound at its position, full or brief alike.
    for (const std::uint8_t kind : {0, 1}) {
        auto local = frame_town();
        local->motion.position = at(7.0f, 8.0f, 9.0f);
        // There are two transfer events in one frame, yet a single sound 76 is expected. Sounding
        // once for each event would double it.
        local->motion.events = {{.kind = kind}, {.kind = 1}};
        update_town_frame(*local);
        ASSERT_EQ(effects_of(local->sound_requests, 1), (std::vector<std::int64_t>{76})) << int{kind};
        const SoundRequest& r = local->sound_requests.front();
        float point[3];
        // The position travels as raw bytes in the request's parameter block, x, y and z as
        // consecutive floats. Copying them with memcpy avoids reading the block through a pointer
        // of another type.
        std::memcpy(point, r.effect_params.data(), sizeof point);
        EXPECT_EQ(point[0], 7.0f);
        EXPECT_EQ(point[2], 9.0f);
        EXPECT_EQ(r.flag1, 0);  // no parameter byte
    }
}

// The warp model: "CMP_x032" over one plain node, as the town loads it from "particle".
TransferEffect warp_model() {
    const data::SceneResource scene = support::warp_particle_scene();
    auto loaded = load_transfer_effect([scene](std::string_view) -> std::expected<data::SceneResource, data::AssetError> {
        return scene;
    });
    // An ASSERT macro returns without a value and so cannot be used in a function with a result. A
    // failed load is recorded here, and the empty effect below lets the caller go on.
    EXPECT_TRUE(loaded.has_value());
    return loaded ? std::move(*loaded) : TransferEffect{};
}

// A draw command is a variant, and this counts the ones holding a boxed model. Tests compare two
// such counts, so models that both lists share cancel out.
std::size_t model_draws(const draw::DrawList& list) {
    return static_cast<std::size_t>(std::ranges::count_if(
        list.cmds, [](const draw::Cmd& c) { return std::holds_alternative<draw::Box<draw::ModelDraw>>(c); }));
}

TEST(TownFrame, WarpsRestartTheSparklesOfTheirOwners) {
    // The player's first full transfer event wins over a brief one; a brief one alone starts a short marker that
    // seeds nothing.
    struct Case {
        std::vector<world::MotionEvent> events;
        std::optional<bool> suppressed;  // the local marker's, none without one
        std::size_t sparkles;
    };
    // In the first case the brief event comes first and the full one still wins: the marker is not
    // suppressed and one sparkle is seeded. Kinds 3 and 4 are other motion events and must leave
    // no marker at all.
    const Case cases[] = {
        {{{.kind = 1}, {.kind = 0}}, false, 1},
        {{{.kind = 1}}, true, 0},
        {{{.kind = 3}, {.kind = 4}}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        auto town = frame_town();
        town->transfer_effect = make_town_transfer_effect(warp_model());
        town->motion.events = c.events;
        // Read before the frame, because the check below replays the generator from this state. A
        // brief marker that used up a random number would change every later draw from the shared
        // stream even though nothing is visible.
        const std::uint64_t before = town->pcg_state;
        update_town_frame(*town);
        const TransferEffect& e = *town->transfer_effect;
        ASSERT_EQ(e.markers.size(), c.suppressed ? 1u : 0u);
        if (c.suppressed) {
            EXPECT_EQ(e.markers[0].owner, transfer_local());
            EXPECT_EQ(e.markers[0].suppressed, *c.suppressed);
            EXPECT_EQ(e.markers[0].age, 1);  // aged once the frame is drawn
        }
        EXPECT_EQ(e.sparkles.size(), c.sparkles);
        // One stream step for each seeded sparkle, none otherwise.
        data::LcgStream expected{before};
        for (std::size_t i = 0; i < c.sparkles; ++i) data::lcg_next(expected);
        EXPECT_EQ(town->pcg_state, expected.state);
    }

    // A remote player restarts its own effect at its moment, and its sparkles show only within the draw distance.
    const auto viewed_town = [] {
        auto town = frame_town();
        town->transfer_effect = make_town_transfer_effect(warp_model());
        world::reset_player_camera(town->camera, at(0.0f, 0.0f), {}, 3, world::CameraControls{});
        world::update_camera_view(town->camera, at(0.0f, 0.0f));
        return town;
    };
    for (const float distance : {500.0f, 30000.0f}) {
        auto town = viewed_town();
        auto arriving = remote_at(0.0f, -distance, 1);
        arriving.appearing = true;
        arriving.appear_age = 30;
        town->remote_players.emplace(3, std::move(arriving));
        // The baseline is the same view with an ordinary player at the same spot, also taken from
        // its second frame. Subtracting its model count leaves the models that the warp adds.
        const draw::DrawList quiet = [&] {
            auto same = viewed_town();
            same->remote_players.emplace(3, remote_at(0.0f, -distance, 1));
            update_town_frame(*same);
            return update_town_frame(*same);
        }();
        update_town_frame(*town);
        const TransferEffect& e = *town->transfer_effect;
        ASSERT_EQ(e.markers.size(), 1u);
        EXPECT_EQ(e.markers[0].owner, transfer_remote(3));
        EXPECT_FALSE(e.markers[0].suppressed);
        ASSERT_EQ(e.sparkles.size(), 1u);
        // A new sparkle is clear; a step later it shows.
        const draw::DrawList list = update_town_frame(*town);
        // Marker and sparkle exist at both distances, as checked above. Only the drawing differs:
        // 500 lies within the limit of 24000 and adds one model, while 30000 adds none.
        EXPECT_EQ(model_draws(list) - model_draws(quiet), distance < 24000.0f ? 1u : 0u) << distance;
    }

    // Without the effect the warps still sound.
    auto bare = frame_town();
    bare->motion.events = {{.kind = 0}};
    update_town_frame(*bare);
    EXPECT_EQ(effects_of(bare->sound_requests, 1), (std::vector<std::int64_t>{76}));
}

TEST(TownFrame, TheActionLatchEndsTheInteraction) {
    struct Case {
        const char* name;
        std::uint8_t latch, pointer;
        std::uint32_t partner;
        bool interaction;
        std::uint32_t partner_after, notice;
    };
    // A set latch ends the interaction and clears the partner, and raises the notice only if the
    // partner state was 1. Without a latch, a pointer below 64 allows the interaction; from 64 on,
    // the partner's low byte must be non-zero. 0x100 is a non-zero word with a zero low byte, so
    // it counts as no partner but is left in place.
    const Case cases[] = {
        {"latched while engaged", 1, 0, 1, false, 0, 1},
        {"latched otherwise", 1, 0, 2, false, 0, 0},
        {"pointer low", 0, 63, 0, true, 0, 0},
        {"pointer high, engaged", 0, 64, 1, true, 1, 0},
        {"pointer high, the partner's low byte clear", 0, 200, 0x100, false, 0x100, 0},
        {"pointer high, no partner", 0, 64, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto town = frame_town();
        town->motion.action_latch = c.latch;
        town->pointer_state = c.pointer;
        town->ui.focus.partner_state = c.partner;
        // Starts as the opposite of the expected value, so a frame that leaves the flag untouched
        // fails in each case.
        town->ui.focus.interaction = !c.interaction;
        update_town_frame(*town);
        EXPECT_EQ(town->ui.focus.interaction, c.interaction);
        EXPECT_EQ(town->ui.focus.partner_state, c.partner_after);
        EXPECT_EQ(town->ui.focus.notice_word, c.notice);
    }

    // The interaction flag the latch step sets lets a present party member in reach take the focus.
    for (const std::uint8_t latch : {0, 1}) {
        auto town = frame_town();
        auto member = remote_at(0.0f, -100.0f, 7);
        town->ui.focus.party.push_back({.identity = member.identity, .present = true});
        town->remote_players.emplace(5, std::move(member));
        town->motion.action_latch = latch;
        update_town_frame(*town);
        // The member stands 100 ahead of the player in both runs. With the latch set, the
        // interaction flag is off by the time the focus is chosen, so the latch step has to come
        // before the focus search within the frame.
        EXPECT_EQ(town->ui.focus.player_focus, latch == 0) << int{latch};
    }
}

TEST(TownFrame, DeparturesCancelTheActionInProgress) {
    struct Case {
        const char* name;
        std::uint16_t word;
        std::uint8_t active;
        std::uint16_t state, mode;
        bool cancelled;
        std::uint16_t follow_up;
    };
    // An action is cancelled only if it is active and its word has an action bit. 0x807F sets bits
    // 0 to 6 and bit 15, so the bits that count lie between 7 and 14. The follow-up 12 is expected
    // from states 2 and 4 with mode 0; mode 4 or walking cancels without one, leaving 0xFFFF.
    const Case cases[] = {
        {"standing", 0x0080, 1, 2, 0, true, 12},
        {"state 4", 0x4000, 1, 4, 0, true, 12},
        {"mode 4", 0x0080, 1, 2, 4, true, 0xFFFF},
        {"walking", 0x0100, 1, 6, 0, true, 0xFFFF},
        {"no action bits", 0x807F, 1, 2, 0, false, 0xFFFF},
        {"not active", 0x0080, 0, 2, 0, false, 0xFFFF},
    };
    // These three kinds depart by waiting for an answer, without a fade. Each must cancel in the
    // same way, so the whole table runs for each of them.
    const fieldui::UiRequest departures[] = {{.kind = 24}, {.kind = 25, .area_server = 2}, {.kind = 29}};
    for (const Case& c : cases) {
        for (const fieldui::UiRequest& request : departures) {
            SCOPED_TRACE(::testing::Message() << c.name << " kind " << int{request.kind});
            auto town = frame_town();
            world::PlayerMotion& m = town->motion;
            m.collider = world::DynamicCollider{.radius = float_word(20.0f), .id = 9};
            // The collider is registered up front so that the cancel has something to remove.
            // Likewise, the latch of 1 and the transition of 17 are there to show that a cancel
            // resets them and that an action left alone keeps them.
            world::insert_dynamic_collider(town->town.base.collision, m.collider);
            m.action_word = c.word;
            m.action_active = c.active;
            m.action_latch = 1;
            m.clock.state = c.state;
            m.clock.transition = 17;
            m.mode_word = c.mode;
            town->ui.field_ui.request = request;
            update_town_frame(*town);
            EXPECT_EQ(m.clock.state, c.cancelled ? 12 : c.state);
            EXPECT_EQ(m.clock.transition, c.cancelled ? 0 : 17);
            EXPECT_EQ(m.follow_up_state, c.follow_up);
            EXPECT_EQ(m.action_latch, c.cancelled ? 0 : 1);
            EXPECT_EQ(m.collider.registered, !c.cancelled);
            EXPECT_NE(town->departure_request.kind, DepartureKind::None);
        }
    }
    // A leave with its fade keeps the action.
    auto town = frame_town();
    town->motion.action_word = 0x0080;
    town->motion.action_active = 1;
    // The action is the one from the standing case, which the waiting server switch cancels. Kind
    // 26 switches servers through a fade instead, and the state must stay at 2.
    town->ui.field_ui.request = {.kind = 26, .area_server = 2};
    update_town_frame(*town);
    EXPECT_EQ(town->motion.clock.state, 2);
}

/// A town whose scene holds the storage keeper's dummy at (100, 200, 0), turned by the given degrees.
std::unique_ptr<TownMode> storage_town(float degrees, bool dummy = true) {
    auto town = frame_town();
    auto scene = std::make_shared<data::SceneResource>();
    // Dummy data is keyed by the object's index, so entry 1 below belongs to the second name here.
    // Without the keeper the same position and angle exist under another name, which shows that
    // the lookup goes by name.
    scene->index.objects = {{.name = "ROOT"}, {.name = dummy ? "DMY_merchant4" : "DMY_merchant3"}};
    scene->metadata.dummies[1].position = {float_word(100.0f), float_word(200.0f), float_word(0.0f)};
    scene->metadata.dummies[1].second = std::array{float_word(0.0f), float_word(0.0f), float_word(degrees)};
    town->town.base.scene = scene;
    world::reset_player_camera(town->camera, at(0.0f, 0.0f), {}, 3, world::CameraControls{});
    world::update_camera_view(town->camera, at(0.0f, 0.0f));
    return town;
}

TEST(TownFrame, TheStorageWindowTurnsTheCameraToTheKeeper) {
    auto town = storage_town(90.0f);
    // Kept to compare with later: closing the window must bring back exactly this view, and not
    // just a similar one.
    const data::NativeMat4 follow = town->camera.view;
    // Another shop's window leaves the camera alone.
    town->ui.field_ui.shop_window = fieldui::ShopWindow{.kind = fieldui::ShopKind::Magic};
    EXPECT_FALSE(town_storage_view(*town));
    // The flag tells whether the storage window was already open before the step. False with an
    // open window turns the camera to the keeper, true with it still open changes nothing, and
    // true with it gone returns to mode 1.
    step_storage_camera(*town, false);
    EXPECT_EQ(town->camera.mode, 1);

    town->ui.field_ui.shop_window->kind = fieldui::ShopKind::Storage;
    ASSERT_TRUE(town_storage_view(*town));
    step_storage_camera(*town, false);
    EXPECT_EQ(town->camera.mode, 3);
    const world::CameraSlot& slot = town->camera.slot3;
    EXPECT_EQ(host_float(slot.b[0]), 100.0f);
    EXPECT_EQ(host_float(slot.b[1]), 200.0f);
    EXPECT_EQ(host_float(slot.b[2]), 100.0f);  // the dummy raised by 100
    EXPECT_NE(town->camera.view, follow);
    const data::NativeMat4 keeper = town->camera.view;
    step_storage_camera(*town, true);  // still open: nothing moves
    EXPECT_EQ(town->camera.view, keeper);

    town->ui.field_ui.shop_window.reset();
    step_storage_camera(*town, true);
    EXPECT_EQ(town->camera.mode, 1);
    EXPECT_EQ(town->camera.view, follow);
}

TEST(TownFrame, AStorageViewWithoutTheKeepersDummyKeepsTheCamera) {
    auto town = storage_town(0.0f, false);
    const data::NativeMat4 follow = town->camera.view;
    town->ui.field_ui.shop_window = fieldui::ShopWindow{.kind = fieldui::ShopKind::Storage};
    // The window has just opened, which would normally switch to mode 3. With no keeper to look
    // at, the camera must stay in its following mode with an unchanged view.
    step_storage_camera(*town, false);
    EXPECT_EQ(town->camera.mode, 1);
    EXPECT_EQ(town->camera.view, follow);
}

TEST(TownFrame, AStorageWindowOpenedBetweenStepsTurnsTheCamera) {
    // The storage answer arrives with the server's reply, outside the step's pump.
    auto town = storage_town(90.0f);
    update_town_frame(*town);
    ASSERT_EQ(town->camera.mode, 1);
    town->ui.field_ui.shop_window = fieldui::ShopWindow{.kind = fieldui::ShopKind::Storage};
    // The window was set between two calls, so comparing its state before and after the interface
    // runs inside this frame would see no change. The frame has to notice it against the previous
    // frame instead. The next call checks that the turn holds while the window stays open.
    update_town_frame(*town);
    EXPECT_EQ(town->camera.mode, 3);
    update_town_frame(*town);
    EXPECT_EQ(town->camera.mode, 3);
    town->ui.field_ui.shop_window.reset();
    update_town_frame(*town);
    EXPECT_EQ(town->camera.mode, 1);
}

/// A town whose gate stands at a fixed point and records the ring's events.
struct GateTown final : world::TownScene {
    // Borrowed from the test, which must set it before any ring event arrives, because gate_event
    // writes through it directly. The vector has to outlive the town that owns this scene.
    std::vector<std::int16_t>* events = nullptr;
    world::TownTypeId type_id() const override { return {}; }
    std::vector<world::TownEffectRequest> present(world::TownBase&, desktop::Layers&, const world::Matrix4&,
                                                  const world::TownView&) override {
        return {};
    }
    std::optional<data::NativeVec4> gate_position() const override { return at(0.0f, -100.0f); }
    void gate_event(std::int16_t event) override { events->push_back(event); }
};

TEST(TownFrame, TheGateWindowSeesTheGateAndDrivesItsRing) {
    struct Case {
        const char* name;
        float y;
        std::uint8_t gate_active;
        std::uint8_t at_gate;
    };
    for (const Case& c : {Case{"at the gate", 0.0f, 0, 1}, Case{"away", 2000.0f, 0, 0},
                          Case{"away with the gate active", 2000.0f, 1, 1}}) {
        // Declared before the town so that it is destroyed after it; the gate scene keeps a
        // pointer to it.
        std::vector<std::int16_t> events;
        auto town = frame_town();
        auto scene = std::make_unique<GateTown>();
        scene->events = &events;
        town->town.town = std::move(scene);
        town->motion.position = at(0.0f, c.y);
        auto& rift = town->ui.field_ui.rift_gate;
        rift.gate_active = c.gate_active;
        // Set to the wrong value first, so the frame has to write the flag itself. An active gate
        // counts as being at the gate even 2100 units away from it.
        rift.at_gate = 1 - c.at_gate;
        update_town_frame(*town);
        EXPECT_EQ(rift.at_gate, c.at_gate) << c.name;
        EXPECT_TRUE(events.empty()) << c.name;

        // A pending ring event is handed over once.
        rift.gate_event_request = {1, 11};
        // The first word marks the request as pending and the second is the event, here 11. The
        // first frame delivers it and clears the mark, so the second frame must not deliver it
        // again.
        update_town_frame(*town);
        update_town_frame(*town);
        EXPECT_EQ(events, std::vector<std::int16_t>{11}) << c.name;
        EXPECT_EQ(rift.gate_event_request[0], 0) << c.name;
    }
}

TEST(TownFrame, PlayerFootstepsSoundByTheGroundUnderfoot) {
    struct Case {
        std::uint32_t value;
        world::SurfaceSummary ground;
        std::vector<std::int64_t> effects;
        std::uint8_t extra;
    };
    // Clip value 0 sounds by the ground: the material joined with the flags gives 0xC0C0C0, for
    // example 0xC00000 | 0x00C0C0, and picks effect 28 with the extra value 60. Without ground it
    // is silent. Value 9 gives effect 38 whatever the ground, and value 1 gives nothing.
    const Case cases[] = {
        {0, {.found = true, .material = 0xC0C0C0}, {28}, 60},
        {0, {.found = true, .material = 0xC00000, .flags = 0x00C0C0}, {28}, 60},  // the flags join the material
        {0, {.found = false, .material = 0xC0C0C0}, {}, 0},
        {9, {.found = false}, {38}, 0},
        {9, {.found = true, .material = 0xC0C0C0}, {38}, 0},
        {1, {.found = true, .material = 0xC0C0C0}, {}, 0},
    };
    for (const Case& c : cases) {
        auto town = frame_town();
        town->motion.surface = c.ground;
        // The second event carries the payload 9 under another kind. If the payload were read
        // without checking the kind, an additional effect 38 would turn up in every case.
        town->motion.events = {{.kind = world::MOTION_EVENT_CLIP, .payload = c.value}, {.kind = 3, .payload = 9}};
        update_town_frame(*town);
        EXPECT_EQ(effects_of(town->sound_requests, 1), c.effects) << c.value;
        if (!town->sound_requests.empty()) EXPECT_EQ(town->sound_requests[0].flag2, c.extra) << c.value;
    }
}

TEST(TownFrame, InterfaceEventsStopAtTheEndMarker) {
    auto town = frame_town();
    // Events of kind 0 become sound requests of kind 2 that carry their number. The entry 255 ends
    // the list, so 43 is never played, but it is also not kept for the next step: the whole list
    // is emptied.
    town->ui.field_ui.events = {{0, 41}, {3, 0}, {10, 0}, {0, 42}, {255, 0}, {0, 43}};
    town_mode_step(*town);
    EXPECT_EQ(effects_of(town->sound_requests, 2), (std::vector<std::int64_t>{41, 42}));
    EXPECT_EQ(effects_of(town->sound_requests, 8).size(), 1u);
    EXPECT_TRUE(town->ui.field_ui.events.empty());
}

TEST(TownFrame, FieldUiRequestsBecomeTownTransitions) {
    const fieldui::AreaWords words{0x01020304, 0x05060708, 0x090A0B0C};
    // The three area words split into bytes with the highest first, so 0x01020304 gives 1, 2, 3, 4
    // and the last word ends in 12. Distinct bytes make a swapped word or a wrong byte order
    // visible.
    const TownLocation location{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        fieldui::UiRequest request;
        std::uint8_t pending;
        DepartureRequest departure;
        TownPhaseTag phase;
        TownFade fade;
    };
    // Requests take one of three ways. Kinds 4, 27 and 28 become pending requests 4, 22 and 23;
    // kinds 24, 25 and 29 set a departure and a waiting phase; kinds 26 and 30 start leaving with
    // a fade. Kinds 31 and 33 change none of these fields, and 255 means that nothing is pending.
    const Case cases[] = {
        {{.kind = 4, .area_server = 3}, 4, {}, TownPhaseTag::Walking, TownFade::None},
        {{.kind = 24}, 255, {.kind = DepartureKind::Return}, TownPhaseTag::WaitingReturn, TownFade::None},
        {{.kind = 25, .area_server = 4}, 255, {.kind = DepartureKind::ServerSwitch, .value = 4},
         TownPhaseTag::WaitingValue, TownFade::None},
        {{.kind = 26, .area_server = 4}, 255, {}, TownPhaseTag::Leaving, TownFade::FadingOut},
        {{.kind = 27, .area_server = 6}, 22, {}, TownPhaseTag::Walking, TownFade::None},
        {{.kind = 28, .words = words}, 23, {}, TownPhaseTag::Walking, TownFade::None},
        {{.kind = 29, .words = words},
         255,
         {.kind = DepartureKind::Transfer, .value = 2, .location = location},
         TownPhaseTag::WaitingLocation,
         TownFade::None},
        {{.kind = 30, .words = words}, 255, {}, TownPhaseTag::Leaving, TownFade::FadingOut},
        {{.kind = 31}, 255, {}, TownPhaseTag::Walking, TownFade::None},
        {{.kind = 33}, 255, {}, TownPhaseTag::Walking, TownFade::None},
    };
    for (const Case& c : cases) {
        auto town = frame_town();
        town->ui.field_ui.request = c.request;
        town_mode_step(*town);
        const int kind = c.request.kind;
        EXPECT_EQ(town->pending_request.kind, c.pending) << kind;
        EXPECT_EQ(town->departure_request, c.departure) << kind;
        EXPECT_EQ(town->phase.tag, c.phase) << kind;
        EXPECT_EQ(town->fade_state, c.fade) << kind;
        // The request is taken out of the interface in each case, including the kinds without an
        // effect here. One left behind would be handled again on the next step.
        EXPECT_EQ(town->ui.field_ui.request.kind, fieldui::UI_REQUEST_EMPTY) << kind;
    }

    // A leave carries its destination into the transition; a kept request keeps its words and server.
    auto leaving = frame_town();
    leaving->ui.field_ui.request = {.kind = 30, .words = words};
    town_mode_step(*leaving);
    EXPECT_EQ(leaving->phase.location, location);
    EXPECT_EQ(leaving->phase.transition, TownTransition::Transfer);
    auto switching = frame_town();
    switching->ui.field_ui.request = {.kind = 26, .area_server = 5};
    town_mode_step(*switching);
    EXPECT_EQ(switching->phase.value, 5);
    EXPECT_EQ(switching->phase.transition, TownTransition::ServerSwitch);

    // An item action is stored; while a request is pending the next one waits in the field UI.
    auto town = frame_town();
    town->ui.field_ui.request = {.kind = 32, .action = {.form = 0, .id = 77, .word = 5}};
    town_mode_step(*town);
    EXPECT_EQ(town->item_use_request, (protocol::ItemUseRequest{.form = 0, .id = 77, .word = 5}));
    // There is room for one pending request. While kind 3 occupies it, the new request must
    // neither replace it nor be lost; once the slot is cleared, the next step turns kind 27 into
    // pending kind 22 and keeps its server 6.
    town->pending_request = {.kind = 3};
    town->ui.field_ui.request = {.kind = 27, .area_server = 6};
    town_mode_step(*town);
    EXPECT_EQ(town->ui.field_ui.request.kind, 27);
    EXPECT_EQ(town->pending_request.kind, 3);
    town->pending_request = {};
    town_mode_step(*town);
    EXPECT_EQ(town->pending_request.kind, 22);
    EXPECT_EQ(town->pending_request.area_server, 6);
}

TEST(TownFrame, FadeDrawsAboveEverything) {
    auto fading = frame_town();
    // The command count of a town without a fade is the baseline. Each fade state, fully black
    // included, must add exactly one command to it.
    const std::size_t plain = town_mode_step(*fading).cmds.size();
    for (const TownFade fade : {TownFade::FadingOut, TownFade::Black, TownFade::FadingIn}) {
        auto town = frame_town();
        town->fade_state = fade;
        const draw::DrawList list = update_town_frame(*town);
        EXPECT_EQ(list.cmds.size(), plain + 1) << static_cast<int>(fade);
    }
}

}  // namespace
}  // namespace ostwend::client

namespace ostwend::client {
namespace {

/// A town whose player has a real avatar, so that the frame poses the characters it draws.
struct DrawnTown {
    // The town holds a pointer to this clock. Being declared first, it is destroyed after the
    // town, and a DrawnTown must stay where it was built, since a copied or moved one would leave
    // the pointer aimed at the old clock.
    support::ManualClock clock{20.0};
    std::unique_ptr<TownMode> town = frame_town();
    std::shared_ptr<const data::Archive> archive;
    DrawnTown() {
        const auto names = avatar_asset_names({.character_class = 0, .model = 0}).value();
        archive = support::avatar_archive("town_frame_avatars",
                                          {{names.model, {names.clips.begin(), names.clips.end()}, "wpn01"}});
        world::SceneResourceCache cache(world::archive_scene_source(archive));
        town->avatar = world::build_avatar(cache, names.model, names.clips, "wpn01", 0).value();
        town->clock = &clock;
    }
    void step() {
        // Time moves on by one frame before the step, so the step samples remote motion at the new
        // time. With the order reversed, the first step would still see the starting time.
        clock.advance(1.0 / 29.97);
        town_mode_step(*town);
    }
};

TEST(TownFrame, RemotePlayersMoveAndAnimateWhereverTheyAre) {
    DrawnTown t;
    RemotePlayer p = remote_at(100.0f, 0.0f, 9);
    p.avatar = t.town->avatar;
    p.motion_state = 6;
    p.rate = 768;
    // Replaces the motion from remote_at, which starts at time 0, with one that starts at the
    // fixture's clock of 20 seconds. The second sample then follows 0.1 seconds after the first.
    p.motion = new_remote_motion(t.clock.now(), 100.0f, 0.0f, 0.0f, 0.0f, false);
    push_remote_motion_sample(p.motion, t.clock.now() + 0.1, 300.0f, 0.0f, 0.0f, 0.0f);
    t.town->remote_players.emplace(9, std::move(p));
    // The frame keeps where it drew the player: from the first sample towards the second once the delay passes.
    std::vector<float> xs;
    // Twelve frames last about 0.4 seconds, enough for the playback delay and the 0.1 seconds
    // between the samples. The first frame still shows 100 and the last one has arrived at 300.
    for (int i = 0; i < 12; ++i) {
        t.step();
        xs.push_back(t.town->remote_players.at(9).shown.x);
    }
    EXPECT_EQ(xs.front(), 100.0f);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_EQ(xs.back(), 300.0f);
    // Far beyond the draw distance the player is not posed, but its clip still runs.
    t.town->draw_distances[0] = 250.0f;
    t.town->motion.position = at(-10000.0f, 0.0f);
    // References into an unordered map stay valid until their element is erased, so this one can
    // be read again after the step.
    const RemotePlayer& far = t.town->remote_players.at(9);
    const std::uint32_t shown = far.shown_time;
    const std::uint32_t logical = far.logical_time;
    t.step();
    // The shown time changes only when the player is posed, so it stands still at this distance,
    // while the logical time runs on. A player who comes back into range then appears at the right
    // point of the clip.
    EXPECT_EQ(far.shown_time, shown);
    EXPECT_NE(far.logical_time, logical);

    // Presence players are sampled and drawn with the local body; one at a NaN position is skipped.
    t.town->town_session = std::make_unique<TownPresence>();
    t.town->town_session->clock = &t.clock;
    push_presence_sample(*t.town->town_session, {4, {.x = 50.0f, .pose_mode = protocol::PoseMode::Run}});
    push_presence_sample(*t.town->town_session, {5, {.x = std::nanf(""), .pose_mode = protocol::PoseMode::Run}});
    t.step();
    // The player with the NaN position is left out of the drawing but stays in the list, so both
    // are still counted.
    EXPECT_EQ(t.town->town_session->presence_players.size(), 2u);
}

TEST(TownFrame, ModelsAreViewedInFramePixels) {
    // The camera's screen matrix centres its target on GS (2048, 2048); the models' view puts it on the
    // frame's centre, and a point straight ahead stays on the centre column.
    world::FollowCamera camera;
    world::reset_player_camera(camera, at(300.0f, -200.0f, 40.0f), {}, 3, world::CameraControls{});
    world::update_camera_view(camera, at(300.0f, -200.0f, 40.0f));
    const draw::Matrix4 view = world::frame_pixel_view(camera.screen);
    const auto& slot = world::active_camera_slot(camera);
    const auto target = world::host_point_mul(
        {host_float(slot.b[0]), host_float(slot.b[1]), host_float(slot.b[2])}, view);
    // A positive w means that the target lies in front of the camera. It is asserted first because
    // the checks below divide by it.
    ASSERT_GT(target[3], 0.0f);
    EXPECT_NEAR(target[0] / target[3], 256.0f, 0.05f);
    EXPECT_NEAR(target[1] / target[3], 224.0f, 0.05f);
    // Depth and w are the camera's own.
    const auto gs = world::host_point_mul({host_float(slot.b[0]), host_float(slot.b[1]), host_float(slot.b[2])},
                                          world::host_matrix_of(camera.screen));
    // Compared exactly, without a tolerance: moving the picture in x and y takes a multiple of w
    // from those two and must leave depth and w as they are.
    EXPECT_EQ(target[2], gs[2]);
    EXPECT_EQ(target[3], gs[3]);
    // The offsets are the differences between the two centres: 2048 - 256 = 1792 across and 2048 -
    // 224 = 1824 down.
    EXPECT_NEAR(gs[0] / gs[3] - target[0] / target[3], 1792.0f, 0.05f);
    EXPECT_NEAR(gs[1] / gs[3] - target[1] / target[3], 1824.0f, 0.05f);
}

}  // namespace
}  // namespace ostwend::client

/*
 * Feeds hand-built snapshot pages to check_town_snapshot and checks what they do to a TownMode:
 * which pages are refused, when the local player is moved, and how remote players come, change and
 * go. The tests that need a town build a SnapshotTown, whose page() wraps entry() values into one
 * page, while remote() and x() read the outcome back. Pages given to one town build on each other,
 * so the ticks, pose words and clock steps within a test depend on their order. The last test
 * needs no town and calls sample_snapshot_motion directly for the limits behind the gait.
 */
#include "client/town/town_snapshots.hpp"

#include "client/town/lathrim_town.hpp"
#include "data/native/host_single.hpp"
#include "support/avatar_archive.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace ostwend::client {
namespace {

constexpr std::uint32_t LOCAL = 1;
const protocol::Appearance LOOK{.character_class = 0, .model = 0};
const protocol::Appearance OTHER_LOOK{.character_class = 1, .model = 0};
const protocol::ItemRef WEAPON{.category = 0, .entry = 0};  // "wpn01" in the test catalogue

// Built on the first call and shared by the tests from then on. It holds the assets of both looks
// with the same weapon, so a player that switches to OTHER_LOOK can still be built.
std::shared_ptr<const data::Archive> archive() {
    static const auto shared = [] {
        std::vector<support::AvatarMembers> avatars;
        for (const protocol::Appearance& look : {LOOK, OTHER_LOOK}) {
            const auto names = avatar_asset_names(look).value();
            avatars.push_back({names.model, {names.clips.begin(), names.clips.end()}, "wpn01"});
        }
        return support::avatar_archive("town_snapshots_avatars", avatars);
    }();
    return shared;
}

protocol::Identity identity_of(std::uint8_t n) {
    protocol::Identity id{};
    id[15] = n;
    return id;
}

// Gives a player that passes the page checks unchanged; tests then spoil or extend single fields.
// The identity takes only the low byte of the id, so ids 1 and 257 would share one. The option is
// set because a fresh arrival without it makes the page come back as false.
protocol::TownPlayer entry(std::uint32_t player, float x = 0.0f, std::uint32_t pose_word = 0) {
    return protocol::TownPlayer{.player = player,
                                .identity = identity_of(static_cast<std::uint8_t>(player)),
                                .appearance = LOOK,
                                .weapon = WEAPON,
                                .pose = {.x = x, .y = 100.0f, .z = 5.0f, .pose_word = pose_word},
                                .option = std::uint16_t{0}};
}

// The town keeps a pointer to the clock beside it, so the clock is declared first and outlives the
// town. A copied or moved SnapshotTown would leave its town pointing at the old object's clock.
struct SnapshotTown {
    support::ManualClock clock{10.0};
    std::unique_ptr<TownMode> town = std::make_unique<TownMode>();
    SnapshotTown() {
        town->local_player_id = LOCAL;
        town->appearance = LOOK;
        town->clock = &clock;
    }
    // With the default flags the page is a whole snapshot by itself, so remote players it doesn't
    // list are removed. Pass first and last explicitly to spread one snapshot over several pages.
    std::expected<bool, std::string> page(std::uint32_t tick, std::vector<protocol::TownPlayer> players,
                                          bool first = true, bool last = true) {
        return check_town_snapshot(*town, archive(),
                                   {.local_player = LOCAL, .tick = tick, .first_page = first, .last_page = last,
                                    .players = players});
    }
    // Sorted so that the comparisons don't depend on the iteration order of the map.
    std::vector<std::uint32_t> remote() const {
        std::vector<std::uint32_t> ids;
        for (const auto& [id, p] : town->remote_players) ids.push_back(id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    float x() const { return data::host_single(town->motion.position[0]); }
};

TEST(TownSnapshots, PageChecksRunBeforeAnythingChanges) {
    struct Case {
        const char* label;
        std::uint32_t admitted;
        std::vector<protocol::TownPlayer> players;
        std::string text;
    };
    auto changed_look = entry(LOCAL);
    changed_look.appearance = OTHER_LOOK;
    // Each page has one defect among otherwise good entries. In the first case the page is for
    // player 1 while the town has admitted player 2; the two repeats cover the local and a remote
    // player separately.
    const Case cases[] = {
        {"another admitted player", 2, {entry(LOCAL), entry(2)},
         "authenticated town snapshot changed the admitted player identity"},
        {"the local player twice", LOCAL, {entry(LOCAL), entry(2), entry(LOCAL)},
         "authenticated town snapshot repeated a player identity"},
        {"a remote player twice", LOCAL, {entry(2), entry(LOCAL), entry(2)},
         "authenticated town snapshot repeated a player identity"},
        {"no local player", LOCAL, {entry(2), entry(3)}, "authenticated town snapshot omitted the local player"},
        {"another look", LOCAL, {changed_look, entry(2)},
         "authenticated town snapshot changed the selected character appearance"},
    };
    for (const Case& c : cases) {
        // A new town for each case, so that leftovers of an earlier one can't hide a change made
        // before the refusal.
        SnapshotTown t;
        t.town->local_player_id = c.admitted;
        const auto applied = t.page(5, c.players);
        ASSERT_FALSE(applied.has_value()) << c.label;
        EXPECT_EQ(applied.error(), c.text) << c.label;
        EXPECT_TRUE(t.remote().empty()) << c.label;
        // The pose mode still reads as unset, which shows that the local player's server pose
        // wasn't stored either.
        EXPECT_EQ(static_cast<std::uint8_t>(t.town->server_pose.pose_mode), NO_POSE_MODE) << c.label;
    }
    SnapshotTown unadmitted;
    // With no admitted player at all, the page gets the same error as one for the wrong player.
    unadmitted.town->local_player_id.reset();
    EXPECT_EQ(unadmitted.page(5, {entry(LOCAL)}).error(),
              "authenticated town snapshot changed the admitted player identity");

    // A fresh arrival without its option is a page the server does not want applied.
    SnapshotTown held;
    auto arriving = entry(LOCAL, 500.0f);
    arriving.word = 9;
    arriving.option.reset();
    // Comparing with false also demands that there is no error: the page is declined, not broken.
    // Player 2, the serial 9 and the position 500 must all be left out, as the checks below show.
    EXPECT_EQ(held.page(5, {arriving, entry(2)}), false);
    EXPECT_TRUE(held.remote().empty());
    EXPECT_TRUE(held.town->arrival_serials.empty());
    EXPECT_EQ(held.x(), 0.0f);
}

TEST(TownSnapshots, ServerPoseMovesThePlayerFirstThenOnlyPastTheCorrectionDistance) {
    SnapshotTown t;
    ASSERT_EQ(t.page(1, {entry(LOCAL, 1000.0f)}), true);
    EXPECT_EQ(t.x(), 1000.0f);  // the first server pose
    EXPECT_EQ(t.town->server_pose.x, 1000.0f);

    t.town->motion.position[0] = data::NativeFloat{std::bit_cast<std::uint32_t>(1500.0f)};
    // The gap of 300 is wider than the 241 that moves the player further down, so it is the
    // missing pending pose that keeps it at 1500.
    ASSERT_EQ(t.page(2, {entry(LOCAL, 1200.0f)}), true);  // nothing sent: the player stays
    EXPECT_EQ(t.x(), 1500.0f);

    struct Case {
        float server_x;
        bool moves;
    };
    // Measured from the sent x of 1500, 1740 is 240 away and is tolerated, while 1741 and 1259 are
    // 241 away on either side and pull the player to the server's x.
    for (const Case& c : {Case{1740.0f, false}, Case{1741.0f, true}, Case{1259.0f, true}}) {
        // Captured anew in each round, so a warning from one case can't count for the next.
        support::LogCapture log("ostwend_client::town");
        t.town->motion.position[0] = data::NativeFloat{std::bit_cast<std::uint32_t>(1500.0f)};
        t.town->sent_pose = {.pending = true, .sequence = 4, .x = 1500.0f, .y = 100.0f};
        // Tick 3 serves all three rounds and the later two still move the player, so a repeated
        // tick doesn't hold back the local correction as it does a remote update.
        ASSERT_EQ(t.page(3, {entry(LOCAL, c.server_x)}), true);
        // The server's answer settles the sent pose whether or not the player was moved.
        EXPECT_FALSE(t.town->sent_pose.pending);
        EXPECT_EQ(t.x(), c.moves ? c.server_x : 1500.0f) << c.server_x;
        const auto lines = log.lines();
        const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("warning town movement correction sequence=4 sent=[1500, 100, 0]");
        });
        EXPECT_EQ(warned, c.moves) << c.server_x;
    }
}

TEST(TownSnapshots, PagesAddUpdateAndRemovePlayers) {
    SnapshotTown t;
    ASSERT_EQ(t.page(1, {entry(LOCAL), entry(2), entry(3), entry(4)}), true);
    EXPECT_EQ(t.remote(), (std::vector<std::uint32_t>{2, 3, 4}));
    const RemotePlayer& two = t.town->remote_players.at(2);
    EXPECT_EQ(two.motion_state, 2);
    EXPECT_FALSE(two.appearing);
    // The motion starts at the clock's reading when the page was applied, here the 10.0 the manual
    // clock begins with.
    EXPECT_EQ(two.motion.base_time, 10.0);

    // One snapshot in two pages: 2 only on the first, 3 only on the second, 4 on neither.
    ASSERT_EQ(t.page(2, {entry(LOCAL), entry(2)}, true, false), true);
    // Players 3 and 4 aren't on this page but stay, because removal waits for the last page.
    EXPECT_EQ(t.remote(), (std::vector<std::uint32_t>{2, 3, 4}));
    ASSERT_EQ(t.page(2, {entry(LOCAL), entry(3), entry(5)}, false, true), true);
    // Player 2 survives since the first page named it: the ids seen add up over the pages of a
    // snapshot, and only 4 was on neither.
    EXPECT_EQ(t.remote(), (std::vector<std::uint32_t>{2, 3, 5}));
}

TEST(TownSnapshots, TicksOrderUpdatesAndPoseWordsDriveTheGait) {
    SnapshotTown t;
    ASSERT_EQ(t.page(100, {entry(LOCAL), entry(2, 0.0f, 1000)}), true);

    // A tick that is not newer by the signed difference changes nothing, whatever the pose says.
    for (const std::uint32_t stale : {100u, 99u, 100u + 0x80000000u}) {
        ASSERT_EQ(t.page(stale, {entry(LOCAL), entry(2, 900.0f, 1005)}), true);
        EXPECT_EQ(t.town->remote_players.at(2).pose.x, 0.0f) << stale;
    }
    // Five pose-word units count as 0.4 s, longer than the 0.25 s between the pages: 450 per second is a run.
    t.clock.advance(0.25);
    ASSERT_EQ(t.page(101, {entry(LOCAL), entry(2, 180.0f, 1005)}), true);
    const RemotePlayer& p = t.town->remote_players.at(2);
    EXPECT_EQ(p.pose.x, 180.0f);
    EXPECT_EQ(p.tick, 101u);
    EXPECT_EQ(p.advanced_pose_word, 1005u);
    // 180 units in 0.4 s are 450 per second, above the 400 at which walking ends. Dividing by the
    // clock's 0.25 s would give 720 and a rate near 307 instead of 192.
    EXPECT_EQ(p.motion_state, 5);
    EXPECT_EQ(p.rate, 192u);  // 450 / 29.97 * 12.8, rounded
    EXPECT_EQ(p.motion.samples.size(), 2u);
    EXPECT_EQ(p.motion.samples.newest().x, 180.0f);

    // A pose word that did not advance (across the wrap, too) stores the pose without a motion sample.
    ASSERT_EQ(t.page(102, {entry(LOCAL), entry(2, 190.0f, 1005)}), true);
    // Tick 102 is newer, so the pose is taken, but the pose word is still 1005 and gives no time
    // span to measure a speed over.
    EXPECT_EQ(t.town->remote_players.at(2).motion.samples.size(), 2u);
    EXPECT_EQ(t.town->remote_players.at(2).pose.x, 190.0f);
    auto wrapped = entry(2, 200.0f, 1005 + 0x80000000u);
    ASSERT_EQ(t.page(103, {entry(LOCAL), wrapped}), true);
    // 1005 + 0x80000000 lies exactly half the range away, which is negative as a signed
    // difference, so the word isn't taken as an advance although the tick is newer.
    EXPECT_EQ(t.town->remote_players.at(2).advanced_pose_word, 1005u);

    // Another weapon or look builds the player anew, its motion starting over at the new pose.
    auto rebuilt = entry(2, 700.0f, 2000);
    rebuilt.appearance = OTHER_LOOK;
    t.clock.advance(1.0);
    ASSERT_EQ(t.page(104, {entry(LOCAL), rebuilt}), true);
    const RemotePlayer& fresh = t.town->remote_players.at(2);
    EXPECT_EQ(fresh.appearance, OTHER_LOOK);
    // The two old samples are gone. The base time is the present clock, 10.0 + 0.25 + 1.0 = 11.25,
    // and the shown position is 700 at once instead of gliding there from the old place.
    EXPECT_EQ(fresh.motion.samples.size(), 1u);
    EXPECT_EQ(fresh.motion.base_time, 11.25);
    EXPECT_EQ(fresh.shown.x, 700.0f);
}

TEST(TownSnapshots, ArrivalsAndDeparturesSetTheAppearAndLeaveStates) {
    SnapshotTown t;
    auto arriving = entry(2);
    arriving.word = 77;
    auto departing = entry(3);
    departing.transfer = protocol::TransferToServer{.value = 2};
    auto walking = entry(4);
    walking.pose.pose_mode = protocol::PoseMode::Walk;
    ASSERT_EQ(t.page(1, {entry(LOCAL), arriving, departing, walking}), true);
    // Refers to the town's own map, so the checks after later pages see what those pages changed.
    const auto& players = t.town->remote_players;
    EXPECT_TRUE(players.at(2).appearing);
    EXPECT_EQ(players.at(2).motion_state, REMOTE_STATE_APPEARING);
    EXPECT_TRUE(players.at(3).leaving);
    EXPECT_EQ(players.at(3).motion_state, REMOTE_STATE_LEAVING);
    // Player 4 is new and has no earlier pose to measure a speed from, so the walk and its rate
    // come from the pose mode.
    EXPECT_EQ(players.at(4).motion_state, 6);
    EXPECT_EQ(players.at(4).rate, 768u);
    EXPECT_EQ(t.town->arrival_serials, (std::unordered_set<std::uint32_t>{77}));

    // The same serial again is no longer new: a player first seen with it does not appear.
    auto late = entry(5);
    late.word = 77;
    ASSERT_EQ(t.page(2, {entry(LOCAL), arriving, late, departing, walking}), true);
    EXPECT_FALSE(players.at(5).appearing);
    // The set is empty although 77 stood on this page twice: a serial that was already known isn't
    // carried over.
    EXPECT_TRUE(t.town->arrival_serials.empty());

    // The same transfer keeps the leave age; another one starts the leave again; none clears it.
    t.town->remote_players.at(3).leave_age = 9;
    ASSERT_EQ(t.page(3, {entry(LOCAL), departing}), true);
    EXPECT_EQ(players.at(3).leave_age, 9);
    auto elsewhere = departing;
    elsewhere.transfer = protocol::TransferToServer{.value = 3};
    ASSERT_EQ(t.page(4, {entry(LOCAL), elsewhere}), true);
    EXPECT_EQ(players.at(3).leave_age, 0);
    EXPECT_EQ(players.at(3).motion_state, REMOTE_STATE_LEAVING);
    auto stayed = entry(3);
    ASSERT_EQ(t.page(5, {entry(LOCAL), stayed}), true);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(players.at(3).transfer));
    // Once begun, a leave goes on even though the stored transfer is now empty.
    EXPECT_TRUE(players.at(3).leaving);
}

TEST(TownSnapshots, UnbuildablePeerEndsThePageWhereItStands) {
    SnapshotTown t;
    ASSERT_EQ(t.page(1, {entry(LOCAL), entry(2), entry(3)}), true);
    auto armed = entry(4);
    armed.weapon = {.category = 0, .entry = 1};  // not in the catalogue
    auto bad_look = entry(4);
    bad_look.appearance = {.character_class = 9};
    // Both rounds use the same town and tick. In the second, tick 2 is no longer newer for player
    // 2, so the 50 checked there is left over from the first.
    for (const auto& [broken, text] :
         {std::pair{armed, std::string("equipped weapon is missing from the Lathrim catalog")},
          std::pair{bad_look, std::string("invalid authenticated Lathrim character appearance")}}) {
        auto moved = entry(2, 50.0f, 4);
        // The order matters: the local player and player 2 come before the entry that can't be
        // built, so they are already applied when the error ends the page. The page checks of the
        // first test, by contrast, fail before a change is made.
        const auto applied = t.page(2, {entry(LOCAL, 300.0f), moved, broken}, true, true);
        ASSERT_FALSE(applied.has_value());
        EXPECT_EQ(applied.error(), text);
        // Entries before it stay updated; the last page's removal of 3 and the serials' turn do not happen.
        EXPECT_EQ(t.town->remote_players.at(2).pose.x, 50.0f);
        EXPECT_EQ(t.remote(), (std::vector<std::uint32_t>{2, 3}));
        EXPECT_EQ(t.town->server_pose.x, 300.0f);
    }
}

TEST(TownSnapshots, SnapshotMotionPicksTheGait) {
    struct Case {
        float dx, dz, interval;
        std::uint16_t state;
        std::uint32_t rate;
        float vx, vertical;
    };
    // With y unchanged, the horizontal speed is |dx| / interval and it alone picks the gait: 2 up
    // to a crawl, 6 up to 400, 5 above. A run's rate is speed / 29.97 * 12.8, so 1700 gives 726
    // and 402 gives 172. The climb of 2000 per second is held at 900 and the fall at -900, and a
    // pure fall still counts as standing.
    const Case cases[] = {
        {10.0f, 0.0f, 0.5f, 6, 64, 20.0f, 0.0f},              // 20 per second, rate held at 64
        {1000.0f, 0.0f, 0.5f, 5, 726, 1700.0f, 0.0f},         // 2000 per second capped to 1700
        {0.004f, 0.0f, 0.5f, 2, 256, 0.008f, 0.0f},           // barely moving
        {200.0f, 0.0f, 0.5f, 6, 768, 400.0f, 0.0f},           // the fastest walk, rate held at 768
        {201.0f, 1000.0f, 0.5f, 5, 172, 402.0f, 900.0f},      // a run; the climb held at 900
        {0.0f, -1000.0f, 0.5f, 2, 256, 0.0f, -900.0f},
    };
    for (const Case& c : cases) {
        const SnapshotMotion m = sample_snapshot_motion({5.0f, 7.0f, 0.0f}, {5.0f + c.dx, 7.0f, c.dz}, c.interval);
        EXPECT_EQ(m.motion_state, c.state) << c.dx;
        EXPECT_EQ(m.rate, c.rate) << c.dx;
        // Needs a tolerance because 5.0f + 0.004f - 5.0f isn't exactly 0.004f in float. At 1e-3
        // the expected 0.008 still differs from zero, so a barely moving player must keep its
        // velocity.
        EXPECT_NEAR(m.velocity_x, c.vx, 1e-3) << c.dx;
        EXPECT_EQ(m.vertical_speed, c.vertical) << c.dx;
    }
}

}  // namespace
}  // namespace ostwend::client

/*
 * Feeds hand-built pages of admission entries to a fresh field scene and checks what each page
 * changes, refuses or leaves alone. The shared fixture wires that scene to a UI stub that logs its
 * calls as strings and to a body builder that logs player ids, so tests can compare the order and
 * number of side effects. Most tests start from an entry the scene accepts, alter a few fields,
 * and admit it once or several times; a page frame higher than the last marks a newer page. Later
 * tests swap in archive-backed avatars, then cover possession records, dungeon room snapshots and
 * the conversion of a decoded character record into an entry.
 */
#include "client/field/field_snapshots.hpp"

#include "client/field/dungeon_rooms_fixture.hpp"
#include "client/field/field_assets.hpp"
#include "client/field/field_frame_output.hpp"
#include "client/field/field_particles.hpp"
#include "client/effects/particles/particle_spawn.hpp"
#include "client/town/town_avatars.hpp"
#include "support/particle_fx_fixture.hpp"
#include "support/avatar_archive.hpp"
#include "support/log_capture.hpp"
#include "support/refusing_field_ui.hpp"
#include "world/model/scene_cache.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>

#include <string>
#include <vector>

namespace ostwend::client {
namespace {

/// A player UI that records what the snapshot asks of it.
class SnapshotUi final : public support::RefusingFieldUi {
public:
    // Keeps a reference, not a copy: the scene owns this object, while the test reads the list
    // from outside. The vector must therefore outlive the scene.
    explicit SnapshotUi(std::vector<std::string>& calls) : calls_(calls) {}
    void close_menus_on_transfer() override { calls_.push_back("close menus"); }
    // Hex without prefix or padding, so expected strings must be written the same way, for example
    // "word 100f0e0d0c0b0a09". Status words are hex too, while action and hold values are decimal.
    void replace_event_record_word(std::uint64_t word) override { calls_.push_back(fmt::format("word {:x}", word)); }
    void apply_character_status(std::uint64_t status, std::uint64_t conditions) override {
        calls_.push_back(fmt::format("status {:x} {:x}", status, conditions));
    }
    void set_action_value(std::uint16_t value) override { calls_.push_back(fmt::format("action {}", value)); }
    void set_action_hold(std::int16_t hold) override { calls_.push_back(fmt::format("hold {}", hold)); }

private:
    std::vector<std::string>& calls_;
};

/// Bodies named after the entry's appearance; a player id listed in `refused` fails.
class SnapshotBodies final : public RemoteBodyBuilder {
public:
    // Lives outside the builder because the scene takes ownership of the builder itself; a test
    // can still set a refusal or read the build order here. The default `refused` of 0 refuses
    // nobody, since no test uses player id 0.
    struct State {
        std::vector<std::uint32_t> built;
        std::uint32_t refused = 0;
        bool refused_avatar = true;
    };
    explicit SnapshotBodies(State& state) : s_(state) {}
    std::expected<RemoteBody, RemoteBodyError> build_remote_body(const AdmissionEntry& entry) override {
        // Returns before the id is recorded, so `built` lists successful builds only. The first
        // error field tells an avatar failure from another kind, and the admission words its
        // message differently for the two.
        if (entry.player_id == s_.refused)
            return std::unexpected(RemoteBodyError{s_.refused_avatar, "not found: ct1eb_rd"});
        s_.built.push_back(entry.player_id);
        RemoteBody body;
        // The class comes from appearance byte 0. A test that changes byte 3 therefore gets a new
        // look of the same class, and one that changes byte 0 gets a new class.
        body.character_class = entry.appearance[0];
        body.ribbon.resize(1);
        // The width is left as constructed, which lets a test tell a fresh ribbon from one carried
        // over from the previous body.
        body.ribbon[0].key = 1000 + entry.player_id;
        return body;
    }

private:
    State& s_;
};

// Deliberately not the lowest or first id by rule: tests place this player at any index of the
// page.
constexpr std::uint32_t SNAPSHOT_LOCAL = 7;

// The low byte of the id goes into byte 0, so ids that differ by a multiple of 256 would share an
// identity. Keep test ids below 256 or the roster, which is keyed by identity, would merge two
// players.
std::array<std::uint8_t, 16> snapshot_identity(std::uint32_t player) {
    std::array<std::uint8_t, 16> id{};
    id[0] = static_cast<std::uint8_t>(player);
    id[15] = 0x5A;
    return id;
}

// Epoch 5 is nonzero on purpose: an arrival in epoch 0 is not taken, so the arrival tests need a
// real epoch here.
const protocol::AreaLocation SNAPSHOT_SURFACE{protocol::Surface{}, 5};

// Member order matters. The UI and the body builder inside `scene` hold references to `calls` and
// `bodies`, so those two are declared first and destroyed last. For the same reason the object
// must stay where it was constructed.
struct SnapshotField {
    std::vector<std::string> calls;
    SnapshotBodies::State bodies;
    FieldScene scene;

    // These four values match what snapshot_entry gives for the local player. If they drift apart,
    // an unmodified local entry is refused for its identity, appearance or scene and nearly all
    // tests fail at their first admit.
    SnapshotField() {
        scene.player_id = SNAPSHOT_LOCAL;
        scene.character_identity = snapshot_identity(SNAPSHOT_LOCAL);
        scene.appearance = {1, 2, 3, 0};
        scene.location = SNAPSHOT_SURFACE;
        scene.ui = std::make_unique<SnapshotUi>(calls);
        scene.remote_bodies = std::make_unique<SnapshotBodies>(bodies);
    }
    // Always names the local player as the page's player; the test for a foreign page player has
    // to call the admission directly. The defaults suit a single self-contained page, and the
    // order of the two flags is reset, then prune.
    std::expected<void, std::string> admit(std::vector<AdmissionEntry> entries, std::uint32_t frame = 10,
                                           bool reset = true, bool prune = true) {
        return admit_area_instance_snapshot(scene, SNAPSHOT_LOCAL, frame, reset, prune, entries);
    }
};

// Builds an entry for a living, present player in the scene's own location. Only x can be chosen,
// which is enough to tell one entry's position from another's.
AdmissionEntry snapshot_entry(std::uint32_t player, float x = 100.0f) {
    AdmissionEntry e;
    e.player_id = player;
    e.identity = snapshot_identity(player);
    e.location = SNAPSHOT_SURFACE;
    e.appearance = {1, 2, 3, 0};
    e.position = {x, 200.0f, 30.0f};
    e.facing = 0.5f;
    e.status = 50;  // remaining life 50
    return e;
}

// Takes the entry by value and returns the changed copy, so fields set earlier survive when a test
// writes `e = with_action(e, ...)`. The value sits in the top 16 bits of the word: 9 shifted by 48
// reaches the UI as "action 9".
AdmissionEntry with_action(AdmissionEntry e, std::uint8_t state, std::uint8_t kind = 1) {
    e.action.tag = 1;
    e.action.state = state;
    e.action.kind = kind;
    e.action.word_b = std::uint64_t{9} << 48;  // the UI value
    return e;
}

// Starts each case from a page that would change the roster, the defeat presentation and the UI,
// then breaks one rule. If any change were applied before all the checks had passed, one of the
// expectations below would catch it.
TEST(AreaInstanceSnapshot, ARefusedSnapshotChangesNothing) {
    struct Case {
        const char* name;
        std::uint32_t page_player;
        std::function<void(std::vector<AdmissionEntry>&)> change;
        std::string_view error;
    };
    // Index 0 is the local player and index 1 is player 8. The "repeated" case adds a second entry
    // for 8 at another x, so a duplicate is found by player and not by comparing whole entries.
    // For the local entry both the scene and the epoch must match.
    const Case cases[] = {
        {"page player", 8, [](auto&) {}, SNAPSHOT_OTHER_PLAYER},
        {"repeated", SNAPSHOT_LOCAL, [](auto& es) { es.push_back(snapshot_entry(8, 5.0f)); }, SNAPSHOT_REPEATED_PLAYER},
        {"repeated local", SNAPSHOT_LOCAL, [](auto& es) { es.push_back(es[0]); }, SNAPSHOT_REPEATED_PLAYER},
        {"omitted", SNAPSHOT_LOCAL, [](auto& es) { es.erase(es.begin()); }, SNAPSHOT_NO_LOCAL_PLAYER},
        {"identity", SNAPSHOT_LOCAL, [](auto& es) { es[0].identity[3] = 1; }, SNAPSHOT_OTHER_IDENTITY},
        {"next epoch", SNAPSHOT_LOCAL, [](auto& es) { es[0].location.epoch = 6; }, SNAPSHOT_OTHER_SCENE},
        {"other scene", SNAPSHOT_LOCAL, [](auto& es) { es[0].location.scene = protocol::HolyGround{1}; }, SNAPSHOT_OTHER_SCENE},
        {"appearance", SNAPSHOT_LOCAL, [](auto& es) { es[0].appearance[1] = 4; }, SNAPSHOT_OTHER_APPEARANCE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotField field;
        AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
        // A defeat with a key would build a presentation and close the menus if the page were
        // accepted, which makes `defeat_static` and `calls` useful witnesses.
        local.presence = ENTRY_DEFEATED;
        local.defeat_key[0] = 0x11;
        std::vector<AdmissionEntry> entries{local, snapshot_entry(8), snapshot_entry(9)};
        // Player 9 is placed in another scene while a roster record for it is seeded below. An
        // accepted page would drop that record and add others, so a size of 1 afterwards shows the
        // roster was not touched.
        entries[2].location.scene = protocol::HolyGround{0};
        field.scene.scene_roster[snapshot_identity(9)] = {};
        c.change(entries);
        // Calls the admission directly because the fixture's helper fixes the page player, and the
        // first case needs player 8 there.
        EXPECT_EQ(admit_area_instance_snapshot(field.scene, c.page_player, 10, true, true, entries),
                  std::unexpected(std::string(c.error)));
        EXPECT_EQ(field.scene.scene_roster.size(), 1u);
        EXPECT_TRUE(field.scene.remote_players.empty());
        EXPECT_FALSE(field.scene.defeat_static);
        EXPECT_TRUE(field.calls.empty());
        EXPECT_EQ(field.scene.scene_phase.phase, SCENE_LEFT);
    }
}

// Covers two derived values. Without an action, `state` is 0 for positive life and 4 for zero or
// less; an action's own state wins over that, even at zero life. `flag` is 1 for a present player
// and 0 for one defeated, arriving or held by the server.
TEST(AreaInstanceSnapshot, TheRosterKeepsThePlayersOfTheSceneByIdentity) {
    struct Case {
        const char* name;
        std::function<AdmissionEntry(AdmissionEntry)> shape;
        std::uint8_t state, flag;
    };
    // Life is the low 16 bits of the status read as signed, so 0xFFFF is -1 and gives state 4 just
    // as 0 does. "Acting while down" expects 0, not 4, because the action carries state 0.
    const Case cases[] = {
        {"present", [](AdmissionEntry e) { return e; }, 0, 1},
        {"down", [](AdmissionEntry e) { e.status = 0; return e; }, 4, 1},
        {"negative life", [](AdmissionEntry e) { e.status = 0xFFFF; return e; }, 4, 1},
        {"acting", [](AdmissionEntry e) { return with_action(e, 3); }, 3, 1},
        {"acting while down", [](AdmissionEntry e) { e.status = 0; return with_action(e, 0); }, 0, 1},
        {"defeated", [](AdmissionEntry e) { e.presence = ENTRY_DEFEATED; return e; }, 0, 0},
        {"arriving", [](AdmissionEntry e) { e.arrival = 1; return e; }, 0, 0},
        {"held", [](AdmissionEntry e) { e.server_hold = 1; return e; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotField field;
        ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), c.shape(snapshot_entry(8, 700.0f))}));
        const FieldRosterRecord& record = field.scene.scene_roster.at(snapshot_identity(8));
        EXPECT_EQ(record.state, c.state);
        EXPECT_EQ(record.flag, c.flag);
        EXPECT_EQ(record.player, 8u);
        EXPECT_EQ(record.position, (std::array<float, 3>{700.0f, 200.0f, 30.0f}));
        EXPECT_EQ(record.constant, 45.0f);
    }
}

TEST(AreaInstanceSnapshot, APlayerInAnotherSceneLeavesTheRosterAndThePlayers) {
    SnapshotField field;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(8)}, 10));
    ASSERT_EQ(field.scene.remote_players.count(8), 1u);
    // Same player, but in a dungeon scene. The page is admitted with reset and prune both off, so
    // the removal comes from the scene change itself and not from pruning.
    AdmissionEntry away = snapshot_entry(8);
    away.location.scene = protocol::Dungeon{0, 1, 2};
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), away}, 11, false, false));
    EXPECT_EQ(field.scene.scene_roster.count(snapshot_identity(8)), 0u);
    EXPECT_EQ(field.scene.remote_players.count(8), 0u);
    EXPECT_FALSE(field.scene.seen_players.contains(8));
    // The epoch alone does not move a player out of the scene.
    AdmissionEntry later = snapshot_entry(8);
    // The scene is at epoch 5. A remote entry is matched by scene alone, unlike the local entry,
    // which is refused when its epoch differs.
    later.location.epoch = 99;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), later}, 12));
    EXPECT_EQ(field.scene.remote_players.count(8), 1u);
}

// Checks the exact order of UI calls: status, action value, hold. A second page without an action
// must still send all three, with zeros, so that values from the first page do not linger in the
// UI.
TEST(AreaInstanceSnapshot, LocalStateReachesTheUiAndTheField) {
    SnapshotField field;
    AdmissionEntry local = with_action(snapshot_entry(SNAPSHOT_LOCAL), 3);
    // Life is 0x1E, or 30, so the character is alive and the life state of 3 expected below can
    // come only from the action.
    local.status = 0x0000001E;
    local.conditions = 0x24;
    local.spell_bound = 1;
    local.tail_byte = 12;
    local.action_hold = 0;
    ASSERT_TRUE(field.admit({local}));
    EXPECT_EQ(field.calls, (std::vector<std::string>{"status 1e 24", "action 9", "hold 0"}));
    EXPECT_EQ(field.scene.conditions, 0x24u);
    EXPECT_EQ(field.scene.flag_bytes[FLAG_SPELL_BOUND], 1);
    EXPECT_EQ(field.scene.tail_bytes[TAIL_CHARACTER_EFFECT], 12);
    EXPECT_EQ(field.scene.character_states.at(SNAPSHOT_LOCAL).life_state, 3);

    // The call list keeps growing across pages, so it is emptied to compare the second page alone.
    field.calls.clear();
    AdmissionEntry down = snapshot_entry(SNAPSHOT_LOCAL);
    // With no action on this page, zero life decides the life state, which becomes 4.
    down.status = 0;
    ASSERT_TRUE(field.admit({down}, 11));
    EXPECT_EQ(field.calls, (std::vector<std::string>{"status 0 0", "action 0", "hold 0"}));
    EXPECT_EQ(field.scene.character_states.at(SNAPSHOT_LOCAL).life_state, 4);
}

// Page frames are doubled and capped at 16 bits, then compared with a hold already running. The
// transfer sound latch is cleared when a hold begins and kept when one is merely extended.
TEST(AreaInstanceSnapshot, HoldFramesAreDoubledAndKeptAtTheirLargest) {
    struct Case {
        FieldHold before;
        std::uint16_t frames;
        FieldHold after;
        std::uint8_t latch_after;
    };
    // 10 becomes 20. 0x8001 doubled is 0x10002, which does not fit and is capped at 0xFFFF, while
    // 0x7FFF gives 0xFFFE and still fits. A running 50 beats 20, and a running 5 is raised to 20.
    // In the last case the hold flag is 0, so the leftover 90 is ignored and 20 is taken.
    const Case cases[] = {
        {{0, 0}, 10, {1, 20}, 0},         {{0, 0}, 0x8001, {1, 0xFFFF}, 0}, {{0, 0}, 0x7FFF, {1, 0xFFFE}, 0},
        {{1, 50}, 10, {1, 50}, 1},        {{1, 5}, 10, {1, 20}, 1},         {{0, 90}, 10, {1, 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        SnapshotField field;
        field.scene.action_hold = c.before;
        // Preset to 1 so that clearing it can be seen.
        field.scene.tail_bytes[TAIL_TRANSFER_SOUND] = 1;
        AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
        local.action_hold = 1;
        local.action_hold_frames = c.frames;
        ASSERT_TRUE(field.admit({local}));
        EXPECT_EQ(field.scene.action_hold, c.after);
        EXPECT_EQ(field.scene.tail_bytes[TAIL_TRANSFER_SOUND], c.latch_after);
    }
}

// Sets each motion field to a value other than the expected one, so a field the settling forgets
// to write fails its check.
TEST(AreaInstanceSnapshot, AHoldThatBeginsSettlesTheLocalActionIntoLeaving) {
    SnapshotField field;
    field.scene.local_action.tracking = ACTION_TRACKING;
    field.scene.motion.clock.state = 5;
    field.scene.motion.clock.transition = 90;
    field.scene.motion.follow_up_state = 2;
    field.scene.motion.speed = data::NATIVE_ONE;
    field.scene.motion.speed_fraction = data::NATIVE_ZERO;
    AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
    local.action_hold = 1;
    local.action_hold_frames = 4;
    ASSERT_TRUE(field.admit({local}));
    const world::PlayerMotion& motion = field.scene.motion;
    EXPECT_EQ(field.scene.local_action.tracking, ACTION_IDLE);
    EXPECT_EQ(motion.clock.state, 12u) << "the character leaves the world as the held others fade";
    EXPECT_EQ(motion.clock.transition, 0u);
    EXPECT_EQ(motion.follow_up_state, 0xFFFFu);
    EXPECT_EQ(motion.speed, data::NATIVE_ZERO);
    EXPECT_EQ(motion.speed_fraction, data::NATIVE_ONE);

    // A hold already running settles nothing again.
    field.scene.motion.clock.state = 2;
    ASSERT_TRUE(field.admit({local}, 11));
    EXPECT_EQ(field.scene.motion.clock.state, 2u);
}

// Observed through the posture: 4 for a character that arrives down, 0 for one that arrives alive.
// The last status has high bits set but its low 16 bits are 0, so it counts as down; reading the
// whole word as life would give the wrong posture.
TEST(AreaInstanceSnapshot, ACharacterArrivingDownHasNoCollider) {
    const struct {
        std::uint64_t status;
        std::uint16_t posture;
    } cases[] = {{0, 4}, {50, 0}, {0xFFFF0000ull, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SnapshotField field;
        // Neither expected result is 9, so an arrival that leaves the posture alone fails in all
        // three cases.
        field.scene.motion.posture = 9;
        AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
        local.arrival = 1;
        local.status = c.status;
        ASSERT_TRUE(field.admit({local}));
        EXPECT_EQ(field.scene.motion.posture, c.posture);
    }
}

// Server hold frames are stored as sent, without the doubling that an action hold gets: 40 stays
// 40. A later page with 30 neither lowers the count nor closes the menus again.
TEST(AreaInstanceSnapshot, AServerHoldSuspendsTheUiOnceAndKeepsTheLargerFrames) {
    SnapshotField field;
    AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
    local.server_hold = 1;
    local.server_hold_frames = 40;
    ASSERT_TRUE(field.admit({local}));
    EXPECT_EQ(field.scene.server_hold, (FieldHold{1, 40}));
    EXPECT_EQ(field.scene.ui_suspended, 1);
    // Counts one kind of call instead of comparing the whole list, because the same page also
    // sends status, action and hold.
    EXPECT_EQ(std::ranges::count(field.calls, "close menus"), 1);
    local.server_hold_frames = 30;
    ASSERT_TRUE(field.admit({local}, 11));
    EXPECT_EQ(field.scene.server_hold, (FieldHold{1, 40}));
    EXPECT_EQ(std::ranges::count(field.calls, "close menus"), 1);

    // While the exit phase is waiting, the hold is still recorded but the UI is not suspended. The
    // count is 30 here because the entry still carries the value from the second page and this
    // scene had no hold before.
    SnapshotField leaving;
    leaving.scene.exit_phase.phase = EXIT_WAITING;
    ASSERT_TRUE(leaving.admit({local}));
    EXPECT_EQ(leaving.scene.ui_suspended, 0);
    EXPECT_EQ(leaving.scene.server_hold, (FieldHold{1, 30}));
}

// The epoch of the arrival is remembered, and a later page with the same epoch does not start it
// again even though its arrival flag is still set.
TEST(AreaInstanceSnapshot, AnArrivalIsTakenOncePerEpoch) {
    SnapshotField field;
    field.scene.motion.moving = 1;
    AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
    local.arrival = 1;
    ASSERT_TRUE(field.admit({local}));
    EXPECT_EQ(field.scene.arrival_epoch, std::optional<std::uint32_t>(5));
    EXPECT_EQ(field.scene.arrival_pending, 1);
    EXPECT_EQ(field.scene.motion.clock.state, 13u);
    EXPECT_EQ(field.scene.motion.moving, 0);
    EXPECT_EQ(field.scene.motion.camera_heading,
              (data::NativeVec4{data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ZERO, data::NATIVE_ONE}));

    // Undoes the visible results of the first arrival by hand, so a repeated one would show up as
    // pending 1 and state 13.
    field.scene.arrival_pending = 0;
    field.scene.motion.clock.state = 0;
    ASSERT_TRUE(field.admit({local}, 11));
    EXPECT_EQ(field.scene.arrival_pending, 0);
    EXPECT_EQ(field.scene.motion.clock.state, 0u);

    SnapshotField epoch_zero;
    // Scene and entry must both move to epoch 0; otherwise the page would be refused for another
    // scene before the arrival is considered.
    epoch_zero.scene.location.epoch = 0;
    local.location.epoch = 0;
    ASSERT_TRUE(epoch_zero.admit({local}));
    EXPECT_EQ(epoch_zero.scene.arrival_pending, 0);
    EXPECT_FALSE(epoch_zero.scene.arrival_epoch);
}

// Separates taking a new bind from keeping one. A new id needs condition bit 5, a spell bind, or
// an action of kind 7 or 8 with no hold running. An id already bound is kept without any of these,
// but it is lost when the entry names none or the character is driven, down, leaving or not yet
// adopted.
TEST(AreaInstanceSnapshot, TheServerBindFollowsTheEntryWhileTheCharacterIsFree) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> before;
        std::function<void(AdmissionEntry&, FieldScene&)> shape;
        std::optional<std::uint32_t> after;
    };
    // Names bind 44 without giving a reason to accept it; each case adds its reason, or none, on
    // top.
    const auto named = [](AdmissionEntry& e) {
        e.bind_flag = 1;
        e.bind_id = 44;
    };
    // Conditions 0x28 are bit 5 plus bit 3: the first would allow the bind, but the second marks
    // the character as driven and wins. "Same id again" and "nothing lets it" use the same entry
    // and differ only in what was bound before.
    const Case cases[] = {
        {"bit 5", {}, [&](AdmissionEntry& e, FieldScene&) { named(e); e.conditions = 0x20; }, 44},
        {"spell bound", {}, [&](AdmissionEntry& e, FieldScene&) { named(e); e.spell_bound = 1; }, 44},
        {"action kind 7", {}, [&](AdmissionEntry& e, FieldScene&) { named(e); e = with_action(e, 0, 7); }, 44},
        {"action kind 8", {}, [&](AdmissionEntry& e, FieldScene&) { named(e); e = with_action(e, 0, 8); }, 44},
        {"action kind 9", {}, [&](AdmissionEntry& e, FieldScene&) { named(e); e = with_action(e, 0, 9); }, {}},
        {"action while held", {},
         [&](AdmissionEntry& e, FieldScene& s) { named(e); e = with_action(e, 0, 7); s.action_hold = {1, 4}; }, {}},
        {"nothing lets it", {}, [&](AdmissionEntry& e, FieldScene&) { named(e); }, {}},
        {"same id again", 44, [&](AdmissionEntry& e, FieldScene&) { named(e); }, 44},
        {"another id", 43, [&](AdmissionEntry& e, FieldScene&) { named(e); e.conditions = 0x20; }, 44},
        {"none named", 44, [&](AdmissionEntry&, FieldScene&) {}, {}},
        {"driven", 44, [&](AdmissionEntry& e, FieldScene&) { named(e); e.conditions = 0x28; }, {}},
        {"down", 44, [&](AdmissionEntry& e, FieldScene&) { named(e); e.conditions = 0x20; e.status = 0; }, {}},
        {"not adopted", 44,
         [&](AdmissionEntry& e, FieldScene& s) { named(e); e.conditions = 0x20; s.position_adopted = 0; }, {}},
        {"leaving", 44,
         [&](AdmissionEntry& e, FieldScene& s) { named(e); e.conditions = 0x20; s.exit_phase.phase = 1; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotField field;
        // Both flags stand for a character already settled in the scene. They are set before
        // `shape` runs, so a case such as "not adopted" can still clear one.
        field.scene.position_adopted = 1;
        field.scene.arrival_released = 1;
        field.scene.server_bind = c.before;
        AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
        c.shape(local, field.scene);
        ASSERT_TRUE(field.admit({local}));
        EXPECT_EQ(field.scene.server_bind, c.after);
    }
}

// Three results are tracked separately: whether the character jumps to the entry's position,
// whether the action's map position is taken, and whether the position goes to a smoother instead.
// A settled client with no action, hold or drive keeps its own position.
TEST(AreaInstanceSnapshot, ThePositionIsAdoptedUnlessTheClientKeepsItsOwn) {
    struct Case {
        const char* name;
        std::function<void(AdmissionEntry&, FieldScene&)> shape;
        bool adopted;
        bool map_taken;
        bool smoother;
    };
    // "Held" adopts the position but not the map position, because its entry has no action.
    // "Bound" takes neither despite its action. "Driven" hands the position to the smoother, but a
    // hold on the same page turns that back into a direct adoption, as the last case shows with
    // condition bit 4.
    const Case cases[] = {
        {"first snapshot", [](AdmissionEntry&, FieldScene& s) { s.position_adopted = 0; }, true, false, false},
        {"kept", [](AdmissionEntry&, FieldScene&) {}, false, false, false},
        {"with an action", [](AdmissionEntry& e, FieldScene&) { e = with_action(e, 3); }, true, true, false},
        {"held", [](AdmissionEntry&, FieldScene& s) { s.action_hold = {1, 3}; }, true, false, false},
        {"bound", [](AdmissionEntry& e, FieldScene& s) {
             e = with_action(e, 3);
             e.bind_flag = 1;
             e.bind_id = 4;
             e.conditions = 0x20;
             s.server_bind = 4;
         }, false, false, false},
        {"driven", [](AdmissionEntry& e, FieldScene&) { e = with_action(e, 0); e.conditions = 0x8; }, false, true, true},
        {"driven but held", [](AdmissionEntry& e, FieldScene&) {
             e = with_action(e, 0);
             e.conditions = 0x10;
             e.action_hold = 1;
         }, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotField field;
        field.scene.position_adopted = 1;
        field.scene.arrival_released = 1;
        // The bits 0x3F800000 are 1.0, so the character starts well away from the entry's x of
        // 1500 and a move can be recognised by x alone.
        field.scene.motion.position = {data::NativeFloat{0x3F800000u}, data::NativeFloat{0x3F800000u},
                                       data::NativeFloat{0x3F800000u}, data::NATIVE_ONE};
        AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL, 1500.0f);
        local.action.map_position = {3.0f, 4.0f};
        c.shape(local, field.scene);
        ASSERT_TRUE(field.admit({local}));
        const bool moved = field.scene.motion.position[0] == data::NativeFloat{0x44BB8000u};  // 1500.0
        EXPECT_EQ(moved, c.adopted);
        if (c.adopted) {
            // 0x3F000000 is 0.5, the entry's facing, so adopting the position turns the character
            // as well.
            EXPECT_EQ(field.scene.motion.rotation[2], data::NativeFloat{0x3F000000u});
        }
        EXPECT_EQ(field.scene.map_position == (std::array<float, 2>{3.0f, 4.0f}), c.map_taken);
        EXPECT_EQ(field.scene.server_motion.smoother.has_value(), c.smoother);
        if (c.smoother) {
            EXPECT_EQ(field.scene.server_motion.position[0], 1500.0f);
        }
    }
}

// The scales are float bits: 1.0 with neither bit, 0.5 for bit 2 and 1.75 for bit 22. With both
// set the result is 0.5, not the product 0.875, so bit 2 takes priority.
TEST(AreaInstanceSnapshot, TheSpeedScaleFollowsTheStatusBits) {
    const std::pair<std::uint64_t, std::uint32_t> cases[] = {
        {0, 0x3F800000u}, {1u << 2, 0x3F000000u}, {1u << 22, 0x3FE00000u}, {(1u << 2) | (1u << 22), 0x3F000000u}};
    for (const auto& [bits, scale] : cases) {
        SnapshotField field;
        AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
        local.conditions = bits;
        ASSERT_TRUE(field.admit({local}));
        EXPECT_EQ(field.scene.motion.base_speed, data::NativeFloat{scale}) << bits;
    }
}

// Uses the random state as a witness: building a presentation draws from it, so an unchanged value
// means that nothing was built again.
TEST(AreaInstanceSnapshot, ADefeatBuildsOnePresentationPerKey) {
    SnapshotField field;
    field.scene.rng_state = 3;
    AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
    local.presence = ENTRY_DEFEATED;
    // Gives the 24 key bytes the values 1 to 24, so the place each byte ends up can be read off
    // the result.
    for (std::size_t i = 0; i < 24; ++i) local.defeat_key[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(field.admit({local}));
    ASSERT_TRUE(field.scene.defeat_static);
    EXPECT_EQ(field.scene.defeat_static->key, local.defeat_key);
    EXPECT_EQ(field.calls[0], "close menus");
    // This is the second group of eight key bytes, 9 to 16, read as a little-endian word: byte 8
    // holds 0x09 and lands lowest, byte 15 holds 0x10 and lands highest.
    EXPECT_EQ(field.calls[1], "word 100f0e0d0c0b0a09");
    const std::uint64_t drawn = field.scene.rng_state;
    EXPECT_NE(drawn, 3u);

    field.calls.clear();
    local.defeat_key[20] = 0xEE;  // the first eight bytes name the defeat
    ASSERT_TRUE(field.admit({local}, 11));
    EXPECT_EQ(field.scene.rng_state, drawn);
    EXPECT_EQ(std::ranges::count(field.calls, "close menus"), 0);

    // Byte 0 lies within the first eight, so this counts as a different defeat and the
    // presentation is built anew.
    local.defeat_key[0] = 0xEE;
    ASSERT_TRUE(field.admit({local}, 12));
    EXPECT_EQ(field.scene.defeat_static->key[0], 0xEE);
    EXPECT_NE(field.scene.rng_state, drawn);
}

// Follows one remote player over four pages. The body is built once and reused, which the build
// list confirms at the end.
TEST(AreaInstanceSnapshot, RemotePlayersArriveHoldAndLeaveAcrossPages) {
    SnapshotField field;
    AdmissionEntry other = snapshot_entry(8, 500.0f);
    other.action.word_b = 1;  // stance 1
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), other}, 10));
    EXPECT_EQ(field.scene.scene_phase, (FieldPhase{SCENE_ENTERING, 0}));
    EXPECT_EQ(field.scene.arrival_released, 1);
    ASSERT_EQ(field.scene.remote_players.count(8), 1u);
    EXPECT_EQ(field.scene.remote_players.at(8).act, 6u);
    EXPECT_EQ(field.bodies.built, std::vector<std::uint32_t>{8});

    // A newer page with a hold: act 12, frames doubled.
    other.action_hold = 1;
    other.action_hold_frames = 6;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), other}, 11));
    const FieldRemotePlayer& held = field.scene.remote_players.at(8);
    EXPECT_EQ(held.hold, 1);
    EXPECT_EQ(held.hold_frames, 12);
    EXPECT_EQ(held.act, 12u);
    EXPECT_EQ(held.page_frame, 11u);

    // The same page frame again updates nothing.
    other.action_hold = 0;
    other.status = 0;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), other}, 11));
    EXPECT_EQ(field.scene.remote_players.at(8).down, 0);

    // A newer page without the hold: the player goes down and its state byte is written.
    field.scene.remote_players.at(8).hold = 0;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), other}, 12));
    EXPECT_EQ(field.scene.remote_players.at(8).down, 1);
    EXPECT_EQ(field.scene.character_states.at(8).life_state, 4);
    EXPECT_EQ(field.bodies.built, std::vector<std::uint32_t>{8});
}

// A pending flag on a remote entry does not stop the page, whereas one on the local entry does.
// Arrival frames are stored as sent, so 30 stays 30.
TEST(AreaInstanceSnapshot, AnArrivingRemotePlayerStartsItsArrival) {
    SnapshotField field;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(8)}, 10));
    AdmissionEntry arriving = snapshot_entry(8);
    arriving.arrival = 1;
    arriving.pending = 1;
    arriving.arrival_frames = 30;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), arriving}, 11));
    const FieldRemotePlayer& p = field.scene.remote_players.at(8);
    EXPECT_EQ(p.arrival, 1);
    EXPECT_EQ(p.arrival_frames, 30);
    EXPECT_EQ(p.act, 13u);
    // Attaching the entrance effects consumes the arrival flag, so the entrance is not started a
    // second time.
    attach_entrance_effects(field.scene);
    EXPECT_EQ(field.scene.remote_players.at(8).arrival, 0);
}

// All three pages use frame 10: a changed look triggers a rebuild even when the page is not newer.
// The ribbon survives a rebuild within the same class and starts fresh when the class changes.
TEST(AreaInstanceSnapshot, ANewLookRebuildsThePlayerAndCarriesItsRibbonOver) {
    SnapshotField field;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(8)}, 10));
    field.scene.remote_players.at(8).body.ribbon[0].width = 3;  // running trail state
    AdmissionEntry dressed = snapshot_entry(8);
    dressed.appearance[3] = 2;  // same class
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), dressed}, 10));
    EXPECT_EQ(field.bodies.built, (std::vector<std::uint32_t>{8, 8}));
    EXPECT_EQ(field.scene.remote_players.at(8).appearance, dressed.appearance);
    EXPECT_EQ(field.scene.remote_players.at(8).body.ribbon[0].width, 3u);

    // Differs from the previous look in byte 0 alone. The expected width of 2 is that of a newly
    // built ribbon, so the 3 carried over so far must be gone.
    AdmissionEntry other_class = dressed;
    other_class.appearance[0] = 4;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), other_class}, 10));
    EXPECT_EQ(field.scene.remote_players.at(8).body.ribbon[0].width, 2u);
}

// A refused body makes the whole admission return an error. An avatar failure gets the peer's id
// in front of its text; the other kind is passed on unchanged.
TEST(AreaInstanceSnapshot, ABodyThatCannotBeBuiltFailsThePage) {
    for (const bool avatar : {true, false}) {
        SnapshotField field;
        field.bodies.refused = 9;
        field.bodies.refused_avatar = avatar;
        EXPECT_EQ(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(9)}),
                  std::unexpected(std::string(avatar ? "area peer 9: not found: ct1eb_rd" : "not found: ct1eb_rd")));
    }
}

// An absent player stays until a page is admitted with pruning on. Pruning then removes its
// player, its character state and its roster record together, while the local player's own records
// remain.
TEST(AreaInstanceSnapshot, PruningDropsUnseenPlayersAndKeepsTheLocalOne) {
    SnapshotField field;
    AdmissionEntry gone = snapshot_entry(9);
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(8), gone}, 10));
    EXPECT_EQ(field.scene.remote_players.size(), 2u);

    gone.presence = ENTRY_ABSENT;
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(8), gone}, 11, true, false));
    EXPECT_EQ(field.scene.remote_players.size(), 2u);  // not pruned yet
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(8), gone}, 12, true, true));
    EXPECT_EQ(field.scene.remote_players.count(9), 0u);
    EXPECT_EQ(field.scene.character_states.count(9), 0u);
    EXPECT_EQ(field.scene.scene_roster.count(snapshot_identity(9)), 0u);
    EXPECT_EQ(field.scene.character_states.count(SNAPSHOT_LOCAL), 1u);
    EXPECT_EQ(field.scene.scene_roster.count(snapshot_identity(SNAPSHOT_LOCAL)), 1u);
    EXPECT_EQ(field.scene.remote_players.count(8), 1u);
}

// A pending local entry is not an error: the admission succeeds, but it creates no remote players
// and the scene phase does not advance.
TEST(AreaInstanceSnapshot, AnIncompleteSnapshotLeavesThePlayersAndTheFieldNotReady) {
    SnapshotField field;
    AdmissionEntry local = snapshot_entry(SNAPSHOT_LOCAL);
    local.pending = 1;
    ASSERT_TRUE(field.admit({local, snapshot_entry(8)}));
    EXPECT_TRUE(field.scene.remote_players.empty());
    EXPECT_EQ(field.scene.scene_phase.phase, SCENE_LEFT);
    EXPECT_EQ(field.scene.arrival_released, 0);

    // For a resumed scene the arrival is released, yet the phase stays at SCENE_LEFT, where an
    // ordinary complete page would move it to SCENE_ENTERING.
    SnapshotField resumed;
    resumed.scene.resumed = 1;
    ASSERT_TRUE(resumed.admit({snapshot_entry(SNAPSHOT_LOCAL)}));
    EXPECT_EQ(resumed.scene.arrival_released, 1);
    EXPECT_EQ(resumed.scene.scene_phase.phase, SCENE_LEFT);
}

// The page lists ids 30, 7, 12, 21. Bodies are built in page order, but the players iterate by id,
// so code that walks them does not depend on how the page was sorted. The local player gets no
// remote body although it stands in the middle.
TEST(AreaInstanceSnapshot, RemotePlayersIterateInAscendingId) {
    SnapshotField field;
    ASSERT_TRUE(field.admit({snapshot_entry(30), snapshot_entry(SNAPSHOT_LOCAL), snapshot_entry(12), snapshot_entry(21)}));
    std::vector<std::uint32_t> ids;
    for (const auto& [id, player] : field.scene.remote_players) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{12, 21, 30}));
    EXPECT_EQ(field.bodies.built, (std::vector<std::uint32_t>{30, 12, 21}));
}

// This is the first page for the scene, so the previous life is "none"; the next life of 4 is the
// action's state.
TEST(AreaInstanceSnapshot, TheLifeHandoffIsLoggedAtDebug) {
    support::LogCapture capture("ostwend_client::lathrim_field");
    const auto logger = platform::logger("ostwend_client::lathrim_field");
    // The level belongs to a logger fetched by name and not to this test, so it is saved here and
    // put back after the page is admitted.
    const auto level = logger->level();
    logger->set_level(spdlog::level::debug);
    SnapshotField field;
    ASSERT_TRUE(field.admit({with_action(snapshot_entry(SNAPSHOT_LOCAL), 4)}));
    logger->set_level(level);
    std::string text;
    for (const std::string& line : capture.lines()) text += line + "\n";
    EXPECT_NE(text.find("local Lathrim life handoff previous_life=none next_life=4"), std::string::npos) << text;
    EXPECT_NE(text.find("location=AreaLocation { scene: Surface, epoch: 5 }"), std::string::npos) << text;
}

// Each death check runs its statement in a child process, so the scene here is unchanged and can
// be used twice. The two messages differ because a defeated local player needs the UI at another
// point of the admission than an ordinary one.
TEST(AreaInstanceSnapshotDeathTest, TheLocalStateNeedsTheUi) {
    SnapshotField field;
    field.scene.ui.reset();
    EXPECT_DEATH((void)field.admit({snapshot_entry(SNAPSHOT_LOCAL)}), "player UI installed before field services");
    AdmissionEntry defeated = snapshot_entry(SNAPSHOT_LOCAL);
    defeated.presence = ENTRY_DEFEATED;
    EXPECT_DEATH((void)field.admit({defeated}), "player UI installed before entering field");
}

// Replaces the stub with the archive-backed builder. The archive holds a single model and the
// weapon "wpn01", so any other look or weapon fails to load.
TEST(SceneRemoteBodies, BuildsTheAvatarFromTheDiscOrNamesThePeer) {
    const protocol::Appearance look{.character_class = 0, .model = 0};
    const auto names = avatar_asset_names(look).value();
    const auto archive = support::avatar_archive("field_snapshot_avatars",
                                                 {{names.model, {names.clips.begin(), names.clips.end()}, "wpn01"}});
    SnapshotField field;
    field.scene.remote_bodies =
        scene_remote_bodies(std::make_shared<world::SceneResourceCache>(world::archive_scene_source(archive)));
    AdmissionEntry peer = snapshot_entry(8);
    peer.appearance = protocol::appearance_wire_bytes(look);  // weapon 0 of category 0: "wpn01"
    ASSERT_TRUE(field.admit({snapshot_entry(SNAPSHOT_LOCAL), peer}));
    EXPECT_TRUE(field.scene.remote_players.at(8).body.avatar.scene);
    EXPECT_EQ(field.scene.remote_players.at(8).body.character_class, 0);

    AdmissionEntry missing = snapshot_entry(9);
    // Model 1 is not in the archive. This is an avatar failure, so the message names peer 9, the
    // entry that caused it, and not peer 8, which is on the same page and fine.
    missing.appearance = protocol::appearance_wire_bytes({.character_class = 0, .model = 1});
    const auto refused = field.admit({snapshot_entry(SNAPSHOT_LOCAL), peer, missing}, 11);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("area peer 9: ")) << refused.error();

    AdmissionEntry unknown_weapon = snapshot_entry(10);
    unknown_weapon.appearance = peer.appearance;
    // The look itself can be loaded here; the weapon id is what fails. That error belongs to the
    // second kind and carries no peer prefix.
    unknown_weapon.weapon_id = 0xFFFF;
    const auto no_weapon = field.admit({snapshot_entry(SNAPSHOT_LOCAL), peer, unknown_weapon}, 12);
    ASSERT_FALSE(no_weapon);
    EXPECT_FALSE(no_weapon.error().starts_with("area peer")) << no_weapon.error();
}

// Admits one valid loadout, then three records that differ from it in one respect each. After each
// refusal the avatar must still be the very scene built first.
TEST(FieldPossession, RebuildsTheAvatarWithTheLoadoutsWeaponOrChangesNothing) {
    const protocol::Appearance look{.character_class = 0, .model = 0};
    // The clip array can be longer than the part in use, so just the first `filled` names go into
    // the archive.
    const auto clips = avatar_clip_set(look).value();
    const auto archive = support::avatar_archive(
        "field_possession",
        {{clips.names.model, {clips.clips.begin(), clips.clips.begin() + static_cast<std::ptrdiff_t>(clips.filled)},
          "wpn01"}});
    SnapshotField field;
    field.scene.appearance = protocol::appearance_wire_bytes(look);
    FieldEffects effects;
    // The resources are set before the effects are moved into the scene, because the possession
    // call takes the scene and the record and nothing else.
    effects.assets.scene_resources =
        std::make_shared<world::SceneResourceCache>(world::archive_scene_source(archive));
    install_field_effects(field.scene, std::move(effects));
    protocol::Holdings record;
    record.identity = field.scene.character_identity;
    record.equipment.push_back({.position = 4, .item = {.category = 0, .entry = 0}});  // "wpn01"

    ASSERT_TRUE(apply_field_possession(field.scene, record));
    ASSERT_TRUE(field.scene.avatar.scene);
    // Kept for the loop below, where comparing it shows that a refusal did not rebuild or drop the
    // avatar.
    const auto built = field.scene.avatar.scene;

    protocol::Holdings other = record;
    // Flipping all bits of the byte guarantees a different identity whatever value it had.
    other.identity[0] ^= 0xFF;
    protocol::Holdings bare = record;
    bare.equipment.clear();
    protocol::Holdings unknown = record;
    unknown.equipment[0].item.entry = 0xFFFF;
    const struct {
        const char* what;
        const protocol::Holdings* record;
        std::optional<std::string> text;  // none: the weapon's own text
    } refusals[] = {
        {"another character", &other, std::string(POSSESSION_OTHER_CHARACTER)},
        {"no weapon", &bare, std::string("authenticated Lathrim loadout has no weapon")},
        {"a weapon the catalogue lacks", &unknown, std::nullopt},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        const auto refused = apply_field_possession(field.scene, *c.record);
        ASSERT_FALSE(refused);
        // A case without a text checks just that the record is refused, since the wording then
        // comes from the weapon lookup.
        if (c.text) EXPECT_EQ(refused.error(), *c.text);
        EXPECT_EQ(field.scene.avatar.scene, built);
    }
}

// Outside a dungeon room the absence of a room part is the normal case and succeeds; a room part
// without an admitted room is refused.
TEST(RoomSnapshot, BelongsOnlyToTheAdmittedRoom) {
    FieldScene surface;
    EXPECT_TRUE(admit_room_snapshot(surface, std::nullopt));
    protocol::DungeonRoomAdmission room;
    EXPECT_EQ(admit_room_snapshot(surface, room), std::unexpected(std::string(ROOM_SNAPSHOT_UNADMITTED)));
}

// The marker follows the arrival pose in the latest room snapshot: a pose activates and places it,
// and a snapshot without a pose turns it off.
TEST(RoomSnapshot, MovesTheRoomsMarkerAndTakesItAwayWithoutOne) {
    fixture::AdmissionWorld world;
    const protocol::DungeonRoomAdmission admission = fixture::room_admission(0, 0, 0);
    auto room = admit_dungeon_room(world.context, world.room.cache, admission);
    ASSERT_TRUE(room) << room.error().text();
    FieldScene scene;
    FieldEffects effects;
    // The marker is part of the particle state, so the particles must be installed before a room
    // snapshot can move it.
    effects.assets.particles =
        std::make_unique<FieldParticles>(FieldParticleState{.fx = support::every_sprite_particle_fx()});
    install_field_effects(scene, std::move(effects));
    scene.area_kind = AREA_DUNGEON_ROOM;
    scene.location = admission.location;
    scene.room = std::make_unique<ActiveRoom>(std::move(*room));

    // Copied from the original admission, so it still describes the room the scene holds; just the
    // room value and the arrival pose change between snapshots.
    protocol::DungeonRoomAdmission newer = admission;
    newer.room_value = 9;
    newer.arrival = protocol::RoomPose{.x = 1200.0f, .y = 2100.0f, .z = 5.0f, .w = 1.0f};
    ASSERT_TRUE(admit_room_snapshot(scene, newer));
    const ParticleMarker& marker = field_particle_state(scene)->fx.marker;
    EXPECT_TRUE(marker.active);
    EXPECT_EQ(marker.position, (data::NativeVec4{support::f(1200.0f), support::f(2100.0f), support::f(5.0f),
                                                 data::NATIVE_ONE}));

    newer.room_value = 10;
    newer.arrival.reset();
    ASSERT_TRUE(admit_room_snapshot(scene, newer));
    EXPECT_FALSE(field_particle_state(scene)->fx.marker.active);
}

// Uses a different number for nearly every field, so a swapped pair shows up. The hold frames come
// out as 8, not 16: the doubling belongs to the admission and not to this conversion.
TEST(AdmissionEntryAdapter, ReadsTheDecodedRecord) {
    protocol::CharacterRecord record;
    record.location = {protocol::Dungeon{1, 2, 3}, 9};
    record.link = protocol::CharacterLink{0x0102030405060708ull, 5, 0x1112131415161718ull};
    record.extra = 77;
    record.identity = snapshot_identity(4);
    record.player = 4;
    record.appearance = {.character_class = 2, .colour = 3, .variant = 1, .model = 4};
    record.weapon = {2, 300};
    record.pose = {.x = 1.0f, .y = 2.0f, .z = 3.0f, .facing = 0.25f, .pose_word = 600};
    record.word = 1;
    record.option_a = 8;
    record.option_c = 40;
    record.hp = 30;
    record.hp_max = 40;
    record.sp = 5;
    record.sp_max = 6;
    record.condition_bits = 0x24;
    record.code = 12;
    record.flag = true;

    AdmissionEntry e = admission_entry_from_record(record);
    EXPECT_EQ(e.presence, ENTRY_DEFEATED);
    // The key is three 64-bit words stored low byte first. The first word ends in 08, so byte 0 is
    // 0x08; the 5 starts at byte 8, and the third word's 0x18 at byte 16.
    EXPECT_EQ(e.defeat_key[0], 0x08);
    EXPECT_EQ(e.defeat_key[8], 5);
    EXPECT_EQ(e.defeat_key[16], 0x18);
    EXPECT_EQ(e.bind_flag, 1u);
    EXPECT_EQ(e.bind_id, 77u);
    EXPECT_EQ(e.location, record.location);
    EXPECT_EQ(e.position, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(e.facing, 0.25f);
    EXPECT_EQ(e.report_frame, 600u);
    // The order is class, model, variant, colour, which is not the order in which the record lists
    // its fields.
    EXPECT_EQ(e.appearance, (std::array<std::uint8_t, 4>{2, 4, 1, 3}));
    EXPECT_EQ(e.weapon_id, 300);
    EXPECT_EQ(e.weapon_category, 2);
    EXPECT_EQ(entry_life(e), 30);
    // Four 16-bit values packed from the low end: life 30 is 0x1E, maximum life 40 is 0x28, then 5
    // and 6.
    EXPECT_EQ(e.status, 0x0006'0005'0028'001Eull);
    EXPECT_EQ(e.conditions, 0x24u);
    EXPECT_EQ(e.action_hold, 1);
    EXPECT_EQ(e.action_hold_frames, 8);
    EXPECT_EQ(e.server_hold, 0);
    EXPECT_EQ(e.arrival, 1);
    EXPECT_EQ(e.arrival_frames, 40);
    EXPECT_EQ(e.spell_bound, 1);
    EXPECT_EQ(e.tail_byte, 12);
    EXPECT_EQ(e.action.tag, ENTRY_NO_ACTION);

    // The link alone made the entry defeated; once it is gone the same record reads as present.
    record.link.reset();
    record.activity = protocol::Activity{.mode = 4, .active = true, .value_d = 9, .kind = 7, .word_b = 55};
    e = admission_entry_from_record(record);
    EXPECT_EQ(e.presence, ENTRY_PRESENT);
    EXPECT_EQ(e.action.tag, 1);
    EXPECT_EQ(e.action.state, 4);
    EXPECT_EQ(e.action.kind, 7);
    // The names cross over here: the activity's `word_b` becomes `action_word`, while the entry's
    // own `word_b` carries `value_d` in its top 16 bits, where the admission looks for the UI
    // value.
    EXPECT_EQ(e.action.action_word, 55u);
    EXPECT_EQ(e.action.word_b >> 48, 9u);
}

}  // namespace
}  // namespace ostwend::client

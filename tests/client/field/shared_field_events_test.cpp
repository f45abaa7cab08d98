/*
 * Applies hand-made SharedFieldEvents to a bare field and checks what they leave in the scene and
 * what they ask of the effects interfaces. EventsTestField puts recording fakes into the scene,
 * both writing to one EventsTestRecord; events_with builds an event on common defaults, and apply
 * runs a list and returns the cinematic events handed back. The tests then read cues, tints,
 * sounds, numbers and slots from the scene, and requests from the record. Two tests use child
 * processes, one for log flags that last as long as the process and one for an abort.
 */
#include "client/field/shared_field_events.hpp"

#include "client/field/field_scene.hpp"

#include "data/archive/lathrim_catalog.hpp"
#include "data/effect/particles/particle_definitions.hpp"
#include "data/scene/scene_resource.hpp"

#include "support/catalog_builder.hpp"
#include "support/log_capture.hpp"
#include "support/native_words.hpp"
#include "support/refusing_field_ui.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ostwend;
using client::SharedFieldEvent;
using client::SpellEffectRequest;

// Holds what the fakes were asked for, in call order within each list. Entries of different lists
// can't be ordered against each other; the texts in calls come from several methods and do keep
// their relative order.
struct EventsTestRecord {
    std::vector<SpellEffectRequest> spells;
    std::vector<client::ElementTravelRequest> travels;
    std::vector<std::uint32_t> particles;
    std::vector<std::string> calls;
};

// Records the requests and starts nothing. Effect slots are therefore filled by the handler alone,
// and a queued spell leaves no trace but its record.
class EventsTestEffects final : public client::FieldEventEffects {
public:
    explicit EventsTestEffects(EventsTestRecord& r) : r_(r) {}
    void queue_spell_effect(client::FieldScene&, const SpellEffectRequest& request) override {
        r_.spells.push_back(request);
    }
    void queue_element_travel(client::FieldScene&, const client::ElementTravelRequest& request) override {
        r_.travels.push_back(request);
    }
    void spawn_spark_pair(client::FieldScene&, const data::NativeVec4&) override { r_.calls.push_back("sparks"); }
    void spawn_hit_particle(client::FieldScene&, std::uint32_t character, std::uint32_t hit_flags,
                            std::uint32_t value) override {
        r_.calls.push_back("hit " + std::to_string(character) + " " + std::to_string(hit_flags) + " " +
                           std::to_string(value));
    }
    void register_point_emitter(client::FieldScene&, std::uint64_t descriptor, const data::NativeVec4&) override {
        r_.calls.push_back("emitter " + std::to_string(descriptor));
    }
    void start_cast_effect(client::FieldScene&, const data::NativeVec4&, std::uint64_t origin,
                           std::uint16_t skill) override {
        r_.calls.push_back("cast " + std::to_string(origin) + " " + std::to_string(skill));
    }

private:
    EventsTestRecord& r_;
};

// The builders succeed with empty results, and spawn_particle keeps the number but not the
// position. A test that needs the position reads the cue or the slot instead.
class EventsTestActorEffects final : public client::ActorEffects {
public:
    explicit EventsTestActorEffects(EventsTestRecord& r) : r_(r) {}
    std::expected<std::unique_ptr<client::EnemyTrails>, std::string> build_enemy_trails(
        std::string_view, const client::FieldEnemyModel&) override {
        return nullptr;
    }
    std::expected<std::unique_ptr<client::EnemyBreath>, std::string> build_enemy_breath(
        const client::FieldEnemyRow&, const client::FieldEnemyModel&) override {
        return nullptr;
    }
    std::expected<client::FoodPickup, std::string> build_food_pickup(const client::PickupUpdate&) override {
        return client::FoodPickup{};
    }
    void start_prop_break(std::uint8_t, const data::NativeVec4&) override {}
    void spawn_particle(std::uint32_t particle, const data::NativeVec4&) override { r_.particles.push_back(particle); }

private:
    EventsTestRecord& r_;
};

// Bits 0, 2 and 5. Several expectations rest on them: the ground effect masks the word with 0xFC
// and gets 0x24, and the hit texts show it in decimal as 37.
constexpr std::uint32_t EVENTS_TEST_ELEMENT = 0x25;

// Gives six skills a normal row. The tests use the gaps as much as the rows: 157, 158, 188, 189,
// 197 and 300 must stay without one, as they stand for unknown skills, and so must 162, a trap
// that opens its chest without a row.
data::Catalog events_test_catalog() {
    return data::build_catalog(support::catalog_document({support::skill_row("normal", 156, EVENTS_TEST_ELEMENT).text(),
                                                          support::skill_row("normal", 190, 0x40).text(),
                                                          support::skill_row("normal", 191, 0x41).text(),
                                                          support::skill_row("normal", 198, 0x04).text(),
                                                          support::skill_row("normal", 199, 0x08).text(),
                                                          support::skill_row("normal", 282, 0x81).text()})
                                   .text())
        .value();
}

// The fakes keep a reference to record in this same object, so an EventsTestField must stay where
// it was built. The player is number 7, which the tests on the player's own and other players'
// events rely on.
struct EventsTestField {
    client::FieldScene scene;
    EventsTestRecord record;
    data::Catalog catalog = events_test_catalog();
    EventsTestField() {
        scene.event_effects = std::make_unique<EventsTestEffects>(record);
        scene.actors.effects = std::make_unique<EventsTestActorEffects>(record);
        scene.player_id = 7;
        // Creates the effect state with its slots; without it the slot events start nothing.
        scene.effects.emplace();
    }
    client::FieldEffectState& slots() { return scene.effects->effect_state; }
    std::vector<SharedFieldEvent> apply(const std::vector<SharedFieldEvent>& events) {
        std::vector<SharedFieldEvent> cinematic;
        client::apply_shared_field_events(scene, catalog, events, cinematic);
        return cinematic;
    }
};

// The defaults show up throughout the expectations: the point as (100, 200, 5, 1) and the origin
// as 0xAB, which the recorded texts write as 171.
SharedFieldEvent events_test_event(std::uint8_t kind) {
    SharedFieldEvent e;
    e.kind = kind;
    e.points[0] = {100.0f, 200.0f, 5.0f, 1.0f};
    e.origin = 0xAB;
    return e;
}

// The change runs after the defaults are set, so a caller names just the members that matter to
// its case.
template <typename Change>
SharedFieldEvent events_with(std::uint8_t kind, Change change) {
    SharedFieldEvent e = events_test_event(kind);
    change(e);
    return e;
}

// Flag 0 says trapped and flag 1 disarmed. The chest's id, not the default origin 0xAB, ends up as
// the origin of the trap's spell request.
SharedFieldEvent events_chest(std::uint64_t id, bool trapped, std::uint16_t skill, bool disarmed) {
    return events_with(16, [&](auto& e) {
        e.id = id;
        e.flags = {std::uint8_t{trapped}, std::uint8_t{disarmed}};
        e.skill = skill;
        e.target = {.tag = 0, .character = 7};
    });
}

TEST(SharedFieldEvents, ReturnsCinematicEventsAndAppliesTheOthersInOrder) {
    EventsTestField field;
    client::FieldEnemy enemy;
    enemy.update.id = 40;
    field.scene.actors.enemies.push_back(std::move(enemy));
    const auto tint = [](std::uint8_t code) {
        return events_with(21, [&](auto& e) {
            e.target = {.tag = 1, .id = 40};
            e.code = code;
        });
    };
    // The cinematic events stand between the tints to show that they are lifted out without
    // breaking the order of the rest.
    const auto cinematic_a = events_with(60, [](auto& e) { e.id = 1; });
    const auto cinematic_b = events_with(71, [](auto& e) { e.id = 2; });
    const auto after_end = events_with(21, [](auto& e) { e.target = {.tag = 1, .id = 40}; e.code = 8; });
    // A default-built event ends the list, so the tint of code 8 behind it must have no effect.
    SharedFieldEvent end;
    const auto returned = field.apply({tint(1), cinematic_a, tint(5), cinematic_b, tint(0), end, after_end});
    EXPECT_EQ(returned, (std::vector<SharedFieldEvent>{cinematic_a, cinematic_b}));
    // Warm, kept by code 5, then its low half cleared; the event after the end marker is never read.
    EXPECT_EQ(field.scene.actors.enemies[0].tint, (client::TintPair{1, 0xFFF6004600000000ull}));
}

TEST(SharedFieldEvents, TintsByCode) {
    // The first member of a pair says whether there is a tint and the second holds its word. Codes
    // 1 and 4 set the warm word, 7 and 10 the cool one, and 5 and 6 keep what is there. Codes 0
    // and 11 zero the low 32 bits, so 0x1122334455667788 becomes 0x1122334400000000, but code 0
    // leaves a target without a tint as it was.
    const struct {
        const char* name;
        client::TintPair before;
        std::uint8_t code;
        client::TintPair after;
    } cases[] = {
        {"1 warm", {}, 1, {1, 0xFFF60046000000FFull}},
        {"4 warm", {1, 5}, 4, {1, 0xFFF60046000000FFull}},
        {"7 cool", {}, 7, {1, 0xFFFB004100D0FF60ull}},
        {"10 cool", {}, 10, {1, 0xFFFB004100D0FF60ull}},
        {"5 keeps", {1, 0x1122334455667788ull}, 5, {1, 0x1122334455667788ull}},
        {"6 keeps", {0, 9}, 6, {0, 9}},
        {"0 on a target without tint", {0, 0x1122334455667788ull}, 0, {0, 0x1122334455667788ull}},
        {"0 clears the low half", {1, 0x1122334455667788ull}, 0, {1, 0x1122334400000000ull}},
        {"11 clears too", {1, 0x1122334455667788ull}, 11, {1, 0x1122334400000000ull}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsTestField field;
        field.scene.character_states[12] = c.before;
        // Character 13 has no state, and tag 1 looks for an enemy with id 12, which isn't there.
        // The size check shows that neither lookup inserts an entry.
        field.apply({events_with(21, [&](auto& e) { e.target = {.tag = 0, .character = 12}; e.code = c.code; }),
                     events_with(21, [&](auto& e) { e.target = {.tag = 0, .character = 13}; e.code = 1; }),
                     events_with(21, [&](auto& e) { e.target = {.tag = 1, .id = 12}; e.code = 1; })});
        EXPECT_EQ(field.scene.character_states.at(12), c.after);
        EXPECT_EQ(field.scene.character_states.size(), 1u);  // a target not found is ignored
    }
}

// Both events open chest 5. By the second one the id is held in opened_chest_ids, so no cue,
// particle or slot is added, yet the trap is queued again and the two spell requests are equal.
// The flash sits 30 above the chest, at height 35 instead of 5.
TEST(SharedFieldEvents, ShowsAChestOpeningOnceAndQueuesEachTrap) {
    EventsTestField field;
    field.apply({events_chest(5, true, 156, false), events_chest(5, true, 156, false)});
    const std::vector<client::FieldCue> cues{{.code = 39, .position = {100, 200, 5, 1}, .flags = {0, 1}},
                                             {.code = 39, .position = {100, 200, 35, 1}, .flags = {0, 1}}};
    EXPECT_EQ(field.scene.actors.cue_list, cues);
    EXPECT_EQ(field.record.particles, std::vector<std::uint32_t>{113});
    EXPECT_EQ(field.slots().serial_counter, 1u);
    EXPECT_EQ(std::get<client::PointSlot>(field.slots().slots[0]),
              (client::PointSlot{.point = {support::f(100), support::f(200), support::f(35), support::f(1)},
                                 .flag = 0}));
    // The request carries the whole element word 0x25, takes the chest's id 5 as origin and sits
    // at the event's own point, not at the raised one.
    const SpellEffectRequest trap{.kind = 6, .target = {.tag = 0, .character = 7},
                                  .points = {std::array<float, 4>{100, 200, 5, 1}}, .element = EVENTS_TEST_ELEMENT,
                                  .origin = 5};
    EXPECT_EQ(field.record.spells, (std::vector<SpellEffectRequest>{trap, trap}));
    EXPECT_TRUE(field.scene.opened_chest_ids.contains(5));
}

TEST(SharedFieldEvents, ChoosesTheChestParticleAndSkipsDisarmedTraps) {
    // The particle follows the trap even when it is disarmed; disarming takes away just the spell.
    // Skill 162 has its own particle and needs no row, whereas a trap of skill 157 is dropped in a
    // later test. Without a free slot the opening cue stays, and the flash goes together with its
    // cue and particle.
    const struct {
        const char* name;
        SharedFieldEvent event;
        bool slot_free;
        std::vector<std::uint32_t> particles;
        std::size_t cues;
        std::size_t spells;
    } cases[] = {
        {"untrapped", events_chest(1, false, 0, false), true, {110}, 2, 0},
        {"curse", events_chest(1, true, 162, false), true, {114}, 2, 0},  // 162 has no catalogue row
        {"poison, disarmed", events_chest(1, true, 156, true), true, {113}, 2, 0},
        {"no free slot", events_chest(1, false, 0, false), false, {}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsTestField field;
        if (!c.slot_free)
            for (auto& slot : field.slots().slots) slot = client::PointSlot{};
        field.apply({c.event});
        if (c.slot_free) {
            // The slot's flag is the opposite of trapped: 1 for the plain chest, 0 for the trapped
            // ones.
            EXPECT_EQ(std::get<client::PointSlot>(field.slots().slots[0]).flag, c.event.flags[0] == 0 ? 1 : 0);
        }
        EXPECT_EQ(field.record.particles, c.particles);
        EXPECT_EQ(field.scene.actors.cue_list.size(), c.cues);
        EXPECT_EQ(field.record.spells.size(), c.spells);
    }
}

// The one-line-per-kind flags live as long as the process, so the drops are checked in a fresh one: an earlier
// test of the same program may have dropped the same kinds.
void drops_events_with_one_line_per_kind() {
    // The capture has to exist before the events are applied. Buffs 189 and 188 share one line and
    // chests 157 and 158 another, each line naming the first skill dropped, so the second of a
    // pair goes in silence.
    support::LogCapture log("ostwend_client::lathrim_field");
    EventsTestField field;
    const auto buff = [](std::uint16_t skill) {
        return events_with(9, [&](auto& e) { e.skill = skill; e.target = {.tag = 0, .character = 3}; });
    };
    field.apply({buff(189), buff(188), events_chest(8, true, 157, false), events_chest(9, true, 158, false),
                 buff(190)});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "info dropped a shared field event: symbol buff without a normal skill row (skill 189)",
                               "info dropped a shared field event: chest trap of an unknown skill (skill 157)"}));
    // A chest dropped for its skill is not opened: it leaves no cue, and its id is not kept as
    // opened.
    EXPECT_TRUE(field.scene.actors.cue_list.empty());
    EXPECT_FALSE(field.scene.opened_chest_ids.contains(8));
    // The drops don't stop the list: buff 190 comes last, has a row and is applied with its
    // element 0x40.
    const SpellEffectRequest applied{.kind = 6, .target = {.tag = 0, .character = 3},
                                     .points = {std::array<float, 4>{100, 200, 5, 1}}, .element = 0x40, .origin = 0xAB};
    EXPECT_EQ(field.record.spells, std::vector<SpellEffectRequest>{applied});
}

TEST(SharedFieldEvents, DropsEventsTheDecoderCouldNotCheckWithOneLinePerKind) {
    // The threadsafe style starts the test program anew for the child, so the log flags are unset
    // there. A child that was merely forked would inherit flags set by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child don't reach the parent, so the result travels in the
    // exit code, 1 if something failed.
    EXPECT_EXIT(
        {
            drops_events_with_one_line_per_kind();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SharedFieldEvents, AnimatesOnlyIdleLivingEnemiesOnANewerSerial) {
    // Builds an enemy that accepts anim(34, 11, 1), then lets the case change it. Each refused
    // case differs from the accepted one in a single condition, on the enemy or in the event.
    const auto enemy_with = [](const std::function<void(client::FieldEnemy&)>& change) {
        client::FieldEnemy enemy;
        enemy.update.id = 30;
        enemy.update.vitality = 5;
        enemy.anim_serial = 10;
        auto scene = std::make_shared<data::SceneResource>();
        // ANM_hit resolves in the scene to clip 4. ANM_idle is listed by the model at slot 0 but
        // has no clip here, which the case with clip slot 0 uses.
        scene->clip_by_name.emplace("ANM_hit", 4);
        auto model = std::make_shared<client::FieldEnemyModel>();
        model->scene = scene;
        model->clip_names = {"ANM_idle", "ANM_hit"};
        enemy.model = model;
        change(enemy);
        return enemy;
    };
    // The code indexes the model's clip names, the amount becomes clip_param_b and the variant the
    // enemy's slot. The serial has to be above the enemy's 10: 11 passes and 10 doesn't.
    const auto anim = [](std::uint8_t kind, std::uint64_t serial, std::uint8_t clip_slot) {
        return events_with(kind, [&](auto& e) {
            e.id = 30;
            e.serial = serial;
            e.code = clip_slot;
            e.variant = 3;
            e.amount = 0x1234;
        });
    };
    const auto unchanged = [](client::FieldEnemy&) {};
    const struct {
        const char* name;
        std::function<void(client::FieldEnemy&)> change;
        SharedFieldEvent event;
        bool applied;
    } cases[] = {
        {"newer serial", unchanged, anim(34, 11, 1), true},
        {"kind 42 alike", unchanged, anim(42, 11, 1), true},
        {"equal serial", unchanged, anim(34, 10, 1), false},
        {"no vitality", [](client::FieldEnemy& e) { e.update.vitality = 0; }, anim(34, 11, 1), false},
        {"not idle", [](client::FieldEnemy& e) { e.update.mode = 1; }, anim(34, 11, 1), false},
        {"dead", [](client::FieldEnemy& e) { e.state = client::ENEMY_STATE_DEAD; }, anim(34, 11, 1), false},
        {"a clip the scene lacks", unchanged, anim(34, 11, 0), false},
        {"a slot past the list", unchanged, anim(34, 11, 9), false},
        {"another enemy", [](client::FieldEnemy& e) { e.update.id = 31; }, anim(34, 11, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsTestField field;
        field.scene.actors.enemies.push_back(enemy_with(c.change));
        field.apply({c.event});
        const client::FieldEnemy& e = field.scene.actors.enemies[0];
        if (c.applied) {
            EXPECT_EQ(e.clip, 4u);
            EXPECT_EQ(e.clip_param_b, 0x1234u);
            EXPECT_EQ(e.state, client::ENEMY_STATE_ATTACKING);
            EXPECT_EQ(e.slot, 3);
            EXPECT_EQ(e.anim_serial, 11u);
        } else {
            EXPECT_EQ(e.clip, 0u);
            // A refused event must not advance the serial, or a later valid event with the same
            // serial would be refused too.
            EXPECT_NE(e.anim_serial, 11u);
        }
    }
}

TEST(SharedFieldEvents, MapsSkillsToTheirElements) {
    // Kind 51 answers with a travel request and kind 69 with a spell request of kind 18. None of
    // these skills has a row in the test catalogue, so the element must come from the skill
    // number. A skill without an element, such as 215 or 205, still queues its request, with
    // element 0.
    const struct {
        std::uint8_t kind;
        std::uint16_t skill;
        std::uint32_t element;
    } cases[] = {
        {51, 214, 8}, {51, 215, 0}, {51, 233, 16}, {51, 246, 32}, {51, 265, 64}, {51, 278, 128},
        {69, 203, 4}, {69, 220, 8}, {69, 252, 32}, {69, 284, 128}, {69, 205, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skill);
        EventsTestField field;
        field.apply({events_with(c.kind, [&](auto& e) { e.skill = c.skill; })});
        if (c.kind == 51) {
            ASSERT_EQ(field.record.travels.size(), 1u);
            EXPECT_EQ(field.record.travels[0].element, c.element);
        } else {
            ASSERT_EQ(field.record.spells.size(), 1u);
            EXPECT_EQ(field.record.spells[0].element, c.element);
            EXPECT_EQ(field.record.spells[0].kind, 18u);
        }
    }
    EventsTestField skipped;
    // For kind 69 a set first flag suppresses the request, even for skill 203, which has an
    // element.
    skipped.apply({events_with(69, [](auto& e) { e.skill = 203; e.flags[0] = 1; })});
    EXPECT_TRUE(skipped.record.spells.empty());
}

TEST(SharedFieldEvents, PlaysSoundsPlacesThePlayerAndQueuesNumbers) {
    EventsTestField field;
    // Small distinct words make each copied piece recognisable: the eye's three words and the mode
    // form emitter_data, and the target's first two words spread into the bytes 1 to 8, low byte
    // first.
    field.scene.event_listener = {.eye = {data::NativeFloat{1}, data::NativeFloat{2}, data::NativeFloat{3}},
                                  .target = {data::NativeFloat{0x04030201u}, data::NativeFloat{0x08070605u}},
                                  .mode = 2};
    field.apply({events_with(10, [](auto& e) { e.code = 33; }),
                 events_with(11, [](auto& e) { e.facing = 1.5f; e.flags[0] = 1; }),
                 events_with(37, [](auto& e) { e.target = {.tag = 0, .character = 7}; e.amount = 12; })});
    ASSERT_EQ(field.scene.sound_requests.size(), 2u);
    const client::SoundRequest& sound = field.scene.sound_requests[0];
    EXPECT_EQ(sound.kind, 1);
    EXPECT_EQ(sound.effect, 33);
    EXPECT_EQ(sound.emitter_data, (std::array<std::uint32_t, 4>{1, 2, 3, 2}));
    EXPECT_EQ(sound.emitter_extra, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(sound.effect_params[3], 0x42);  // 100.0 = 0x42C80000, little-endian
    EXPECT_EQ(field.scene.sound_requests[1], (client::SoundRequest{.kind = 2, .a = 20}));
    // The point's floats are stored as their bits: 100 is 0x42C80000, 200 is 0x43480000 and 5 is
    // 0x40A00000. The facing 1.5 goes to the third rotation word as 0x3FC00000.
    EXPECT_EQ(field.scene.motion.position, (data::NativeVec4{data::NativeFloat{0x42C80000u},
                                                             data::NativeFloat{0x43480000u},
                                                             data::NativeFloat{0x40A00000u}, data::NATIVE_ONE}));
    EXPECT_EQ(field.scene.motion.rotation[2], data::NativeFloat{0x3FC00000u});
    const std::vector<client::NumberRequest> numbers{{.target = {.kind = 0, .player = 7}, .kind = 18, .value = 12}};
    EXPECT_EQ(field.scene.event_numbers.requests, numbers);
}

TEST(SharedFieldEvents, KeepsAStatueTriggerForAStatueNotHeldYet) {
    EventsTestField field;
    // No statue with id 77 is in the scene, so the trigger is put aside by its id instead of being
    // lost.
    field.apply({events_with(7, [](auto& e) { e.id = 77; })});
    EXPECT_TRUE(field.scene.pending_statue_triggers.contains(77));
}

TEST(SharedFieldEventsDeathTest, StopsOnACinematicKindAfterTheNumbers) {
    EventsTestField field;
    for (const std::uint8_t kind : {55, 62, 65, 68, 70, 71}) {
        SCOPED_TRACE(kind);
        // Calls the post-step directly, because apply_shared_field_events hands cinematic kinds
        // back to its caller. The statement runs in a child process, so the field here stays as it
        // was for the next kind.
        EXPECT_DEATH(client::shared_event_post_step(field.scene, field.catalog, events_test_event(kind)),
                     "internal error: entered unreachable code: shared cinematic events use closed simulation frames");
    }
}

}  // namespace

namespace {

using support::f;

// Turns slots into short texts so that a whole layout compares as one list. Hit parts keep their
// number; a slot type not named here reads as other.
std::string events_slot_name(const client::FieldEffectSlot& slot) {
    if (std::holds_alternative<client::FreeEffectSlot>(slot)) return "free";
    if (std::holds_alternative<client::PointSlot>(slot)) return "point";
    if (std::holds_alternative<client::RecordSlot>(slot)) return "record";
    if (std::holds_alternative<client::TwinPointSlot>(slot)) return "twin";
    if (std::holds_alternative<client::HitSlot>(slot)) return "hit";
    if (const auto* part = std::get_if<client::HitPartSlot>(&slot)) return "part " + std::to_string(part->part);
    return "other";
}

TEST(SharedFieldEvents, SlotEventsStartTheirEffectSlotsInEventOrder) {
    EventsTestField field;
    // The record of the player's own character 7 stands at 160, which is 20 above this camera
    // height, while character 9 gets 180.
    field.scene.motion.camera_height = f(140);
    // Starts above zero so that the serials in activity, 10 for slot 0 up to 20 for slot 10, can't
    // be mistaken for slot indexes.
    field.slots().serial_counter = 10;
    const auto character = [](std::uint32_t id) {
        return events_with(32, [&](auto& e) { e.target = {.tag = 0, .character = id}; });
    };
    const auto hit = [](std::uint16_t skill, std::uint8_t variant) {
        return events_with(27, [&](auto& e) {
            e.target = {.tag = 0, .character = 3};
            e.skill = skill;
            e.value = 500;
            e.variant = variant;
        });
    };
    const SharedFieldEvent twin = events_with(22, [](auto& e) {
        e.points[1] = {1, 2, 3, 1};
        e.points[2] = {4, 5, 6, 1};
    });
    // Slot 0 goes to the chest, 1 and 2 to the characters, 3 and 4 to the twin event and 5 to 10
    // to the two hits of skill 156. Skill 300 has no row, so the last hit takes no slot and leaves
    // no cue or call.
    field.apply({events_chest(8, false, 0, false), character(7), character(9), twin, hit(156, 0), hit(156, 1),
                 hit(300, 0)});

    std::vector<std::string> names;
    for (std::size_t i = 0; i < 14; ++i) names.push_back(events_slot_name(field.slots().slots[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"point", "record", "record", "twin", "twin", "part 0", "hit", "part 2",
                                               "part 1", "part 0", "hit", "free", "free", "free"}));
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(field.slots().activity[i], (client::SlotActivity{1, static_cast<std::uint32_t>(10 + i)})) << i;

    const data::NativeVec4 point{f(100), f(200), f(5), f(1)};
    EXPECT_EQ(std::get<client::RecordSlot>(field.slots().slots[1]).record,
              (client::SlotRecord{.kind = 1, .character = 7, .point = point, .height = f(160), .word = 0,
                                  .value = f(10), .scale = f(1), .flag = 1}));
    EXPECT_EQ(std::get<client::RecordSlot>(field.slots().slots[2]).record.height, f(180));
    EXPECT_EQ(std::get<client::TwinPointSlot>(field.slots().slots[3]).b, (data::NativeVec4{f(1), f(2), f(3), f(1)}));
    EXPECT_EQ(std::get<client::TwinPointSlot>(field.slots().slots[4]).b, (data::NativeVec4{f(4), f(5), f(6), f(1)}));
    EXPECT_EQ(std::get<client::TwinPointSlot>(field.slots().slots[4]).side, 1);
    EXPECT_EQ(std::get<client::HitSlot>(field.slots().slots[6]),
              (client::HitSlot{.target = data::ActorKey::narrow(3), .value = 500, .hit_flags = EVENTS_TEST_ELEMENT,
                               .plain_spark = 1}));

    // 37 is the element word 0x25, which a hit takes from the row of its skill.
    EXPECT_EQ(field.record.calls, (std::vector<std::string>{"emitter 9437185", "hit 3 37 500", "hit 3 37 500"}));
    const client::FieldCue hit_cue{.code = 104, .position = {100, 200, 5, 1}, .flags = {0, 0}};
    const std::vector<client::FieldCue> cues{{.code = 39, .position = {100, 200, 5, 1}, .flags = {0, 1}},
                                             {.code = 39, .position = {100, 200, 35, 1}, .flags = {0, 1}}, hit_cue,
                                             hit_cue};
    EXPECT_EQ(field.scene.actors.cue_list, cues);
}

TEST(SharedFieldEvents, SlotEventsStartNothingBeforeTheEffectAssetsAreLoaded) {
    EventsTestField field;
    // Takes the effect state away before applying, so slots() must not be called in this test. The
    // chest's opening cue and the emitter call don't depend on that state and must still come; the
    // flash and its particle must not.
    field.scene.effects.reset();
    field.apply({events_chest(8, false, 0, false), events_with(32, [](auto&) {}), events_with(22, [](auto&) {})});
    EXPECT_EQ(field.scene.actors.cue_list.size(), 1u);  // the opening cue, without its flash
    EXPECT_TRUE(field.record.particles.empty());
    EXPECT_EQ(field.record.calls, std::vector<std::string>{"emitter 9437185"});
}

// The UI steps: who is highlighted after a party change, when an interaction answer is taken and whose
// experience is shown.
class EventsTestUi final : public support::RefusingFieldUi {
public:
    explicit EventsTestUi(std::vector<std::string>& calls) : calls_(calls) {}
    void sync_party_from_snapshot(const client::FieldRoster&) override { calls_.push_back("sync"); }
    void highlight_party_member(std::uint32_t member) override { calls_.push_back("highlight " + std::to_string(member)); }
    // Plays a window that waits for object 44 and no other, so that an answer for 45 tests the
    // refusal.
    bool interaction_waits_for(std::uint64_t object) const override { return object == 44; }
    void set_interaction_result(std::uint64_t object) override { calls_.push_back("answer " + std::to_string(object)); }
    void show_exp_notice(std::uint64_t id, std::uint32_t amount) override {
        calls_.push_back("exp " + std::to_string(id) + " " + std::to_string(amount));
    }

private:
    std::vector<std::string>& calls_;
};

TEST(SharedFieldEvents, UiStepsFollowTheirConditions) {
    // Fills the same members for the three kinds, and each step reads its own part of them. The id
    // 0x99 appears in the notice as 153.
    const auto member = [](std::uint8_t kind, std::uint32_t character, std::uint8_t flag, std::uint64_t id) {
        return events_with(kind, [&](auto& e) {
            e.target = {.tag = client::EVENT_TARGET_CHARACTER, .character = character};
            e.flags[0] = flag;
            e.id = id;
            e.value = 250;
        });
    };
    // A party change syncs first and highlights second; for the player's own change the highlight
    // also needs the flag. An answer is passed on when its player, its flag and the awaited object
    // fit together, and three cases break one of these conditions each.
    const struct {
        const char* name;
        SharedFieldEvent event;
        std::vector<std::string> calls;
    } cases[] = {
        {"party change of another member", member(13, 3, 0, 0), {"sync", "highlight 3"}},
        {"party change of the player, flag clear", member(13, 7, 0, 0), {"sync"}},
        {"party change of the player, flag set", member(13, 7, 1, 0), {"sync", "highlight 7"}},
        {"answer the window waits for", member(17, 7, 1, 44), {"answer 44"}},
        {"answer without its flag", member(17, 7, 0, 44), {}},
        {"answer for another player", member(17, 3, 1, 44), {}},
        {"answer for another object", member(17, 7, 1, 45), {}},
        {"experience of the player", member(31, 7, 0, 0x99), {"exp 153 250"}},
        {"experience of another player", member(31, 3, 0, 0x99), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsTestField field;
        std::vector<std::string> calls;
        field.scene.ui = std::make_unique<EventsTestUi>(calls);
        field.apply({c.event});
        EXPECT_EQ(calls, c.calls);
    }
    EventsTestField bare;  // no field UI: nothing to do, nothing stops
    bare.apply({member(13, 3, 0, 0), member(17, 7, 1, 44), member(31, 7, 0, 1)});
    EXPECT_TRUE(bare.record.spells.empty());
}

// The requests the post-steps queue, kind by kind, with the fields each carries.
TEST(SharedFieldEvents, PostStepsQueueTheirSpellEffectRequests) {
    const std::array<float, 4> a{100.0f, 200.0f, 5.0f, 1.0f};
    const std::array<float, 4> b{1.0f, 2.0f, 3.0f, 1.0f};
    const client::EventTarget enemy{.tag = 1, .id = 0x5000};
    // The spray code isn't copied straight into the request: codes 0 and 1 become bytes 0 and 1,
    // code 3 becomes byte 2, code 2 turns into a request of kind 10 with value 64, and code 4
    // queues nothing. Code 1 also carries no points.
    const auto spray = [&](std::uint8_t code) {
        return events_with(52, [&](auto& e) { e.code = code; e.skill = 31; e.points[1] = b; });
    };
    // The action word holds the skill in its low half, so 0x8002009C looks up 156, whose element
    // 0x25 is masked to 0x24. With two targets, an enemy first gives request kind 0 and a
    // character first kind 1. The element burst queues two requests: the burst with the low 16
    // bits of word, 0x4000 from 0x55554000, and a ground request of value 57, which comes for
    // skill 195 as well.
    const struct {
        const char* name;
        SharedFieldEvent event;
        std::vector<SpellEffectRequest> spells;
    } cases[] = {
        {"ground effect of a skill",
         events_with(25, [](auto& e) { e.action = 0x8002u << 16 | 156; }),
         {{.kind = 2, .points = {a}, .element = EVENTS_TEST_ELEMENT & 0xFC, .origin = 0xAB}}},
        {"ground effect of a skill without a row", events_with(25, [](auto& e) { e.action = 0x8002u << 16 | 157; }), {}},
        {"two targets, an enemy first",
         events_with(23, [&](auto& e) { e.target = enemy; e.second_target = {.tag = 0, .character = 3}; e.points[1] = b; }),
         {{.kind = 0, .target = enemy, .second_target = {.tag = 0, .character = 3}, .points = {a, b}, .origin = 0xAB}}},
        {"two targets, a character first",
         events_with(23, [&](auto& e) { e.target = {.tag = 0, .character = 3}; }),
         {{.kind = 1, .target = {.tag = 0, .character = 3}, .points = {a}, .origin = 0xAB}}},
        {"request 13", events_with(26, [&](auto& e) { e.code = 6; e.points[1] = b; }),
         {{.kind = 13, .points = {a, b}, .byte = 6, .origin = 0xAB}}},
        {"spray 0", spray(0), {{.kind = 14, .points = {a}, .byte = 0, .skill = 31, .origin = 0xAB}}},
        {"spray 1", spray(1), {{.kind = 14, .byte = 1, .skill = 31, .origin = 0xAB}}},
        {"spray 2", spray(2), {{.kind = 10, .points = {a}, .value = 64, .origin = 0xAB}}},
        {"spray 3", spray(3), {{.kind = 14, .points = {a, b}, .byte = 2, .skill = 31, .origin = 0xAB}}},
        {"spray 4", spray(4), {}},
        {"ground 75", events_test_event(46), {{.kind = 10, .points = {a}, .value = 75, .origin = 0xAB}}},
        {"element burst", events_with(50, [&](auto& e) { e.skill = 257; e.points[1] = b; e.value = 9; e.word = 0x5555'4000; }),
         {{.kind = 15, .points = {b, {}}, .element = 0x40, .value = 9, .half = 0x4000, .skill = 257, .origin = 0xAB},
          {.kind = 10, .points = {a}, .value = 57, .origin = 0xAB}}},
        {"element burst of another skill", events_with(50, [&](auto& e) { e.skill = 195; }),
         {{.kind = 10, .points = {a}, .value = 57, .origin = 0xAB}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsTestField field;
        field.apply({c.event});
        EXPECT_EQ(field.record.spells, c.spells);
    }
}

// A cast of a skill with a "normal" row asks for its spell effect, starts its cast effect and leaves the spell's
// ground sequence in the hit events under the cast's origin; no other event leaves one.
TEST(SharedFieldEvents, ACastStartsItsEffectsAndLeavesItsSpellsGroundSequence) {
    using Queued = std::variant<std::monostate, client::SpraySequenceEvent, client::BurstSequenceEvent>;
    const std::array<float, 4> a{100.0f, 200.0f, 5.0f, 1.0f};
    const data::NativeVec4 point{f(100), f(200), f(5), f(1)};
    const client::EventTarget enemy{.tag = 1, .id = 0x5000};
    const auto cast = [&](std::uint16_t skill) {
        return events_with(39, [&](auto& e) { e.skill = skill; e.target = enemy; });
    };
    // Skill 282 has the element word 0x81, whose bit 0 turns the request from kind 9 to kind 6,
    // and there the skill is not filled in. Skill 199 gets its spell but no sequence, and 197 has
    // no row and gets nothing. An empty queued member means that no hit event may be left behind.
    const struct {
        const char* name;
        SharedFieldEvent event;
        std::vector<SpellEffectRequest> spells;
        std::vector<std::string> calls;
        Queued queued;
    } cases[] = {
        {"a spray spell", cast(198),
         {{.kind = 9, .target = enemy, .points = {a}, .element = 4, .skill = 198, .origin = 0xAB}}, {"cast 171 198"},
         client::SpraySequenceEvent{.point = point, .element = 4, .tier = 2}},
        {"a burst spell of element word bit 0", cast(282),
         {{.kind = 6, .target = enemy, .points = {a}, .element = 0x81, .origin = 0xAB}}, {"cast 171 282"},
         client::BurstSequenceEvent{.point = point, .skill = 282}},
        {"a spell without a sequence", cast(199),
         {{.kind = 9, .target = enemy, .points = {a}, .element = 8, .skill = 199, .origin = 0xAB}}, {"cast 171 199"}, {}},
        {"a spray spell without a row", cast(197), {}, {}, {}},
        {"a support of a spray spell", events_with(43, [](auto& e) { e.skill = 198; }),
         {{.kind = 6, .points = {a}, .element = 4, .origin = 0xAB}}, {}, {}},
        {"a hit of a spray spell", events_with(27, [](auto& e) { e.skill = 198; e.target = {.tag = 0, .character = 3}; }),
         {}, {"hit 3 4 0"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventsTestField field;
        field.apply({c.event});
        EXPECT_EQ(field.record.spells, c.spells);
        EXPECT_EQ(field.record.calls, c.calls);
        const std::vector<client::HitEvent>& queued = field.slots().hit_events;
        if (c.queued.index() == 0) {
            EXPECT_TRUE(queued.empty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].order, 0xABu);
        if (const auto* spray = std::get_if<client::SpraySequenceEvent>(&c.queued)) {
            // Fetching the body as the expected type and asserting on the pointer makes a wrong
            // sequence type a plain test failure instead of an exception.
            const auto* got = std::get_if<client::SpraySequenceEvent>(&queued[0].body);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, *spray);
        } else {
            const auto* got = std::get_if<client::BurstSequenceEvent>(&queued[0].body);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, std::get<client::BurstSequenceEvent>(c.queued));
        }
    }
}

// A point or interaction effect takes a late-spark slot and its emitter; with every slot taken the point effect
// keeps only its cue and the interaction effect only its code.
TEST(SharedFieldEvents, PointAndInteractionEffectsTakeALateSparkSlot) {
    const data::NativeVec4 point{f(100), f(200), f(5), f(1)};
    // Starts from the word of particle resource 118, clears bits 16 to 31 and puts 103 there; the
    // interaction emitter below differs in carrying 101.
    const std::string point_emitter = "emitter " + std::to_string(
        (data::particle_resource_for(118).word & ~(std::uint64_t{0xFFFF} << 16)) | std::uint64_t{103} << 16);
    const std::string interaction_emitter = "emitter " + std::to_string(
        (data::particle_resource_for(118).word & ~(std::uint64_t{0xFFFF} << 16)) | std::uint64_t{101} << 16);
    const client::FieldCue cue{.code = 215, .position = {100, 200, 5, 1}, .flags = {0, 1}};
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        EventsTestField field;
        // Claims until none is left, so the handler's own claims fail in the second round.
        if (full)
            while (client::claim_free_slot(field.slots())) {
            }
        // The two interactions differ in their first flag, which picks the code: 104 when set, 228
        // when clear. Both codes are queued in either round, with or without free slots.
        field.apply({events_test_event(14), events_with(17, [](auto& e) { e.flags[0] = 1; }), events_test_event(17)});
        EXPECT_EQ(field.scene.actors.cue_list, std::vector<client::FieldCue>{cue});
        EXPECT_EQ(field.scene.code_queue, (std::vector<std::uint32_t>{104, 228}));
        if (full) {
            EXPECT_TRUE(field.record.calls.empty());
            continue;
        }
        EXPECT_EQ(field.record.calls, (std::vector<std::string>{point_emitter, interaction_emitter, interaction_emitter}));
        // The point effect's slot ends in 121 and the interaction slots in 118, although both
        // emitters are built from resource 118.
        EXPECT_EQ(std::get<client::DelayedSparkSlot>(field.slots().slots[0]), (client::DelayedSparkSlot{point, 0, 121}));
        EXPECT_EQ(std::get<client::DelayedSparkSlot>(field.slots().slots[1]), (client::DelayedSparkSlot{point, 0, 118}));
        EXPECT_EQ(std::get<client::DelayedSparkSlot>(field.slots().slots[2]), (client::DelayedSparkSlot{point, 0, 118}));
    }
}

}  // namespace

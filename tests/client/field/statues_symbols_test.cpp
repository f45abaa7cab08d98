/*
 * Feeds entry lists and triggers to the statue and symbol functions of a FieldScene whose builders
 * are recording fakes, then checks the scene's fields and the calls the fakes received.
 * StatueField hands one string list to both fakes, which pass it on to the bodies they build, so
 * the list shows the order of loads, emitter finishes and animation clears. Clip numbers tie the
 * two sides together: statue_scene assigns them by table position and clip_of computes the same
 * number for an expectation. Tests that look at one later call empty the list just before it.
 */
#include "client/field/statues_symbols.hpp"

#include "client/field/field_scene.hpp"
#include "data/scene/scene_resource.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace ostwend::client {
namespace {

using Calls = std::vector<std::string>;

// Logs a clear under the id of the statue or symbol it was built for. The list is held by
// reference, so it must outlive the body.
class RecordingBody final : public FieldBody {
public:
    RecordingBody(Calls& calls, std::uint64_t id) : calls_(calls), id_(id) {}
    void clear_animation() override { calls_.push_back(fmt::format("clear {}", id_)); }

private:
    Calls& calls_;
    std::uint64_t id_;
};

// The statue clips by kind 38..44: trigger, own step, reset.
constexpr std::array<std::array<const char*, 3>, 7> STATUE_ROWS{{
    {"ANM_xgsanut0", "ANM_xgsadwn0", "ANM_xgsanut1"}, {"ANM_xgsfnut0", "ANM_xgsfdwn0", "ANM_xgsfnut1"},
    {"ANM_xgswnut0", "ANM_xgswdwn0", "ANM_xgswnut1"}, {"ANM_xgslnut0", "ANM_xgsldwn0", "ANM_xgslnut1"},
    {"ANM_xgsenut0", "ANM_xgsedwn0", "ANM_xgsenut1"}, {"ANM_xgsdnut0", "ANM_xgsddwn0", "ANM_xgsdnut1"},
    {"ANM_xgstnut0", "ANM_xgstdwn0", "ANM_xgstnut1"},
}};

// A scene holding every statue clip, in reverse table order, so that a wrong row or column lands elsewhere.
world::SharedScene statue_scene(std::string_view missing = {}) {
    data::SceneResource scene;
    for (std::size_t row = 0; row < STATUE_ROWS.size(); ++row)
        for (std::size_t column = 0; column < 3; ++column) {
            const std::string name{STATUE_ROWS[row][column]};
            // Numbers run down from 100 for row 0, column 0 to 80 for row 6, column 2. The name
            // given as missing is left out while the other clips keep their numbers.
            if (name != missing) scene.clip_by_name[name] = static_cast<std::uint32_t>(100 - (row * 3 + column));
        }
    return std::make_shared<const data::SceneResource>(std::move(scene));
}

// Must stay in step with the numbering in statue_scene. Kind 40, column 2 gives 100 - (2 * 3 + 2)
// = 92. The kind has to be 38..44, as nothing here checks it.
std::uint64_t clip_of(std::uint8_t kind, std::size_t column) { return 100 - ((kind - 38u) * 3u + column); }

// Builds statues in a known starting state and logs each load and emitter finish. The scene is
// shared with each statue, so a clip name resolves to the number clip_of gives.
class RecordingStatues final : public StatueEffects {
public:
    RecordingStatues(Calls& calls, world::SharedScene scene) : calls_(calls), scene_(std::move(scene)) {}
    std::expected<FieldStatue, std::string> load_statue_rows(const StatueUpdate& entry) override {
        calls_.push_back(fmt::format("load statue {}", entry.id));
        // The load is logged before the refusal, so a refused id still shows up in the calls.
        // RecordingSymbols treats 666 the same way.
        if (entry.id == 666) return std::unexpected(std::string{"statue builder refused"});
        FieldStatue statue;
        statue.update = entry;
        statue.kind = entry.kind;
        statue.scene = scene_;
        statue.emitter_state = 1;
        // Offsetting the emitter by 100 keeps it distinct from the id: finishing statue 1's
        // emitter logs "finish 101".
        statue.emitter = 100 + entry.id;
        // Starting on column 1 makes both a trigger (column 0) and a reset (column 2) visible as a
        // change of clip.
        statue.clip = clip_of(entry.kind, 1);
        statue.body = std::make_unique<RecordingBody>(calls_, entry.id);
        return statue;
    }
    void finish_emitter(std::uint64_t generation) override { calls_.push_back(fmt::format("finish {}", generation)); }

private:
    Calls& calls_;
    world::SharedScene scene_;
};

class RecordingSymbols final : public SymbolBuilder {
public:
    explicit RecordingSymbols(Calls& calls) : calls_(calls) {}
    std::expected<FieldSymbol, std::string> load_symbol_body(const SymbolUpdate& entry) override {
        calls_.push_back(fmt::format("load symbol {}", entry.id));
        if (entry.id == 666) return std::unexpected(std::string{"symbol builder refused"});
        FieldSymbol symbol;
        symbol.update = entry;
        symbol.armed = 1;
        symbol.body = std::make_unique<RecordingBody>(calls_, entry.id);
        world::DynamicCollider collider;
        // The mask carries the symbol's id, so a removed collider can be traced back to its
        // symbol.
        collider.collide_mask = static_cast<std::uint32_t>(entry.id);
        symbol.collider = collider;
        return symbol;
    }

private:
    Calls& calls_;
};

struct StatueField {
    // Declared ahead of scene because the builders and bodies inside scene refer to it: it is
    // constructed before them and destroyed after them.
    Calls calls;
    FieldScene scene;
    explicit StatueField(world::SharedScene clips = statue_scene()) {
        scene.statue_effects = std::make_unique<RecordingStatues>(calls, std::move(clips));
        scene.symbol_builder = std::make_unique<RecordingSymbols>(calls);
    }
    // Returns a reference into scene.statues and throws for an id that is not there, which fails
    // the test at the lookup. Tests use it to set fields directly as well as to read them.
    FieldStatue& statue(std::uint64_t id) {
        for (FieldStatue& s : scene.statues)
            if (s.update.id == id) return s;
        throw std::logic_error("no statue");
    }
    FieldSymbol& symbol(std::uint64_t id) {
        for (FieldSymbol& s : scene.symbols)
            if (s.update.id == id) return s;
        throw std::logic_error("no symbol");
    }
};

// Tag 0 makes an unowned entry. The blocks get nonzero bytes so that a case can alter them:
// zeroing second_block[15] changes 9 to 0. The id is cut to its low byte in first_block, so 666
// stores 154.
StatueUpdate statue_entry(std::uint64_t id, std::uint8_t kind = 40, std::uint64_t tag = 0, std::uint64_t owner = 0) {
    StatueUpdate e{.tag = tag, .owner = owner, .id = id, .kind = kind};
    e.first_block[0] = static_cast<std::uint8_t>(id);
    e.second_block[15] = 9;
    return e;
}

// The identity cases change these values one at a time: placement[3] from 4 to 5, value from 7 to
// 8, byte from 1 to 0.
SymbolUpdate symbol_entry(std::uint64_t id, std::uint64_t tag = 0, std::uint64_t owner = 0) {
    return SymbolUpdate{.tag = tag, .owner = owner, .id = id, .placement = {id, 2, 3, 4}, .value = 7, .byte = 1};
}

std::vector<std::uint64_t> statue_ids(const FieldScene& scene) {
    std::vector<std::uint64_t> out;
    for (const FieldStatue& s : scene.statues) out.push_back(s.update.id);
    return out;
}

std::vector<std::uint64_t> symbol_ids(const FieldScene& scene) {
    std::vector<std::uint64_t> out;
    for (const FieldSymbol& s : scene.symbols) out.push_back(s.update.id);
    return out;
}

TEST(FieldStatues, EntriesBuildKeepAndPruneStatues) {
    StatueField f;
    ASSERT_TRUE(sync_field_statues(f.scene, true, true, false, std::vector{statue_entry(1), statue_entry(2, 44)}));
    // The same entry twice in one list passes its own identity check; the end marker stops the list.
    StatueUpdate end = statue_entry(3);
    end.tag = FIELD_ENTRY_LIST_END;
    // Statue 2 is unlisted yet stays, because the second flag, which asks for pruning, is false.
    // The calls still show only the first update's two loads, so the repeated entry built nothing
    // and entry 3 was never reached.
    ASSERT_TRUE(sync_field_statues(f.scene, true, false, false, std::vector{statue_entry(1), statue_entry(1), end}));
    EXPECT_EQ(f.calls, (Calls{"load statue 1", "load statue 2"}));
    EXPECT_EQ(statue_ids(f.scene), (std::vector<std::uint64_t>{1, 2}));

    // Pruning drops the unlisted statue after finishing its emitter.
    f.calls.clear();
    ASSERT_TRUE(sync_field_statues(f.scene, true, true, false, std::vector{statue_entry(2, 44)}));
    // The finish is the only call: the listed statue 2 is kept without a new load, and the dropped
    // statue's body gets no clear.
    EXPECT_EQ(f.calls, (Calls{"finish 101"}));
    EXPECT_EQ(statue_ids(f.scene), (std::vector<std::uint64_t>{2}));
    ASSERT_TRUE(sync_field_statues(f.scene, true, true, false, {}));
    EXPECT_TRUE(f.scene.statues.empty());

    // A builder's refusal ends the list with the entries before it kept.
    const auto refused =
        sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(5), statue_entry(666)});
    EXPECT_EQ(refused.error(), "statue builder refused");
    EXPECT_EQ(statue_ids(f.scene), (std::vector<std::uint64_t>{5}));
}

// Kind and both blocks must match the held statue. Once the held entry has tag 1, tag and owner
// must match as well, so 77 to 78 is refused, and so is tag 1 to 0 with the owner unchanged.
TEST(FieldStatues, IdentityChecksAndTheirTexts) {
    const struct {
        const char* name;
        StatueUpdate held;
        StatueUpdate entry;
        std::string text;  // empty: accepted
    } cases[] = {
        {"same entry", statue_entry(1), statue_entry(1), ""},
        {"kind changed", statue_entry(1), statue_entry(1, 41), std::string{STATUE_IDENTITY_CHANGED}},
        {"first block changed", statue_entry(1), [] { auto e = statue_entry(1); e.first_block[3] = 1; return e; }(),
         std::string{STATUE_IDENTITY_CHANGED}},
        {"second block changed", statue_entry(1), [] { auto e = statue_entry(1); e.second_block[15] = 0; return e; }(),
         std::string{STATUE_IDENTITY_CHANGED}},
        {"unowned takes any owner", statue_entry(1), statue_entry(1, 40, 1, 77), ""},
        {"same owner", statue_entry(1, 40, 1, 77), statue_entry(1, 40, 1, 77), ""},
        {"another owner", statue_entry(1, 40, 1, 77), statue_entry(1, 40, 1, 78), std::string{STATUE_IDENTITY_CHANGED}},
        {"owner dropped", statue_entry(1, 40, 1, 77), statue_entry(1, 40, 0, 77), std::string{STATUE_IDENTITY_CHANGED}},
        {"tail bytes are not identity", statue_entry(1),
         [] { auto e = statue_entry(1); e.tail[2] = 5; return e; }(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatueField f;
        ASSERT_TRUE(sync_field_statues(f.scene, false, false, false, std::vector{c.held}));
        // Statue 2 follows the tested entry to show that a refusal also stops the rest of the
        // list: the ids stay {1}.
        const auto result = sync_field_statues(f.scene, false, false, false, std::vector{c.entry, statue_entry(2)});
        if (c.text.empty()) {
            ASSERT_TRUE(result) << result.error();
            // An accepted entry replaces the whole held update, tail and owner included. An
            // unowned statue that takes owner 77 is therefore bound to it for later checks.
            EXPECT_EQ(f.statue(1).update, c.entry);
            continue;
        }
        EXPECT_EQ(result.error(), c.text);
        EXPECT_EQ(f.statue(1).update, c.held);
        EXPECT_EQ(statue_ids(f.scene), (std::vector<std::uint64_t>{1}));
    }

    // Kinds outside the clip table and rows the statue's scene lacks are refused as the statue is built.
    StatueField f;
    EXPECT_EQ(sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(1, 45)}).error(),
              "invalid Lathrim statue kind 45");
    // The kind is checked before the builder is asked, otherwise a load would have been logged.
    EXPECT_TRUE(f.calls.empty());
    // This is the reset clip of kind 40. Its absence is reported at build time, long before a
    // reset would play it, and no statue is left behind.
    StatueField lacking(statue_scene("ANM_xgswnut1"));
    EXPECT_EQ(sync_field_statues(lacking.scene, false, false, false, std::vector{statue_entry(1, 40)}).error(),
              "not found: ANM_xgswnut1");
    EXPECT_TRUE(lacking.scene.statues.empty());
}

// The rule behind the table: an entry with a nonzero tag resets the statue if force is set, or if
// phase and trigger_bytes[1] are both 0. Force alone does nothing for an unowned entry, as the
// second case shows.
TEST(FieldStatues, OwnedEntriesResetWaitingStatues) {
    const struct {
        const char* name;
        std::uint64_t tag;
        bool force;
        std::uint32_t phase;
        std::uint8_t held_trigger_byte;
        bool reset;
    } cases[] = {
        {"owned, first phase", 1, false, 0, 0, true},
        {"unowned", 0, true, 0, 0, false},
        {"owned, later phase", 1, false, 1, 0, false},
        {"owned, later phase, forced", 1, true, 1, 0, true},
        {"owned, held by its trigger", 1, false, 0, 1, false},
        {"owned, held, forced", 1, true, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatueField f;
        ASSERT_TRUE(sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(1, 42)}));
        FieldStatue& s = f.statue(1);
        s.phase = c.phase;
        s.trigger_bytes[1] = c.held_trigger_byte;
        // Drops the load from the setup, so the list holds only what the second entry causes.
        f.calls.clear();
        ASSERT_TRUE(sync_field_statues(f.scene, false, false, c.force, std::vector{statue_entry(1, 42, c.tag, 3)}));
        EXPECT_EQ(f.calls, c.reset ? Calls{"finish 101"} : Calls{});
        EXPECT_EQ(s.phase, c.reset ? 2u : c.phase);
        // For kind 42 the clip moves from 87 (column 1) to 86 (column 2) on a reset.
        EXPECT_EQ(s.clip, clip_of(42, c.reset ? 2 : 1));
        EXPECT_EQ(s.emitter_state, c.reset ? 0u : 1u);
    }
}

TEST(FieldStatues, TriggersPlayTheFirstClipOnceAndWaitForUnknownStatues) {
    StatueField f;
    ASSERT_TRUE(sync_field_statues(f.scene, true, true, false, std::vector{statue_entry(1, 38)}));
    FieldStatue& s = f.statue(1);
    // Nonzero values, so that the trigger setting phase and clip_time back to 0 can be seen.
    s.phase = 3;
    s.clip_time = 500;
    trigger_statue(f.scene, 1);
    EXPECT_EQ(s.triggered, 1u);
    EXPECT_EQ(s.phase, 0u);
    EXPECT_EQ(s.trigger_word, 1u);
    EXPECT_EQ(s.kind_bytes[0], 1u);
    EXPECT_EQ(s.trigger_bytes, (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(s.clip, clip_of(38, 0));
    EXPECT_EQ(s.clip_time, 0u);
    EXPECT_EQ(s.clip_rate, 0x100u);
    // A second trigger does not restart the clip.
    s.clip_time = 700;
    trigger_statue(f.scene, 1);
    EXPECT_EQ(s.clip_time, 700u);

    // Before its first entry: the trigger waits and is applied as the statue is built.
    trigger_statue(f.scene, 9);
    trigger_statue(f.scene, 8);
    EXPECT_EQ(f.scene.pending_statue_triggers.size(), 2u);
    // With the pruning flag false, the trigger waiting for the unlisted statue 8 survives this
    // update, while the one for 9 is used up by the build. Statue 9 starts on clip 100 - 5 * 3 =
    // 85.
    ASSERT_TRUE(sync_field_statues(f.scene, true, false, false, std::vector{statue_entry(1, 38), statue_entry(9, 43)}));
    EXPECT_EQ(f.statue(9).triggered, 1u);
    EXPECT_EQ(f.statue(9).clip, clip_of(43, 0));
    EXPECT_FALSE(f.scene.pending_statue_triggers.contains(9));
    // A pruning update that does not list the statue drops its waiting trigger.
    EXPECT_TRUE(f.scene.pending_statue_triggers.contains(8));
    ASSERT_TRUE(sync_field_statues(f.scene, true, true, false, std::vector{statue_entry(1, 38)}));
    EXPECT_TRUE(f.scene.pending_statue_triggers.empty());
    ASSERT_TRUE(sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(8, 39)}));
    // Statue 8 is built only after its trigger was dropped, so it starts untriggered.
    EXPECT_EQ(f.statue(8).triggered, 0u);
}

TEST(FieldStatues, EveryKindTriggersAndResetsWithItsOwnRow) {
    for (std::uint8_t kind = 38; kind <= 44; ++kind) {
        SCOPED_TRACE(static_cast<int>(kind));
        StatueField f;
        ASSERT_TRUE(sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(1, kind)}));
        // The same statue again, now with tag 1: still in its first phase, it resets to column 2.
        // The trigger that follows must work from the reset state too. For kind 39 the clips are
        // 95, then 97.
        ASSERT_TRUE(sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(1, kind, 1)}));
        EXPECT_EQ(f.statue(1).clip, clip_of(kind, 2));
        trigger_statue(f.scene, 1);
        EXPECT_EQ(f.statue(1).clip, clip_of(kind, 0));
    }
    StatueField f;
    // Covers the neighbours of 38..44 and both ends of the byte range. One field serves all four,
    // since a refused entry leaves no statue to clash with the next.
    for (const std::uint8_t kind : {0, 37, 45, 255})
        EXPECT_EQ(sync_field_statues(f.scene, false, false, false, std::vector{statue_entry(1, kind)}).error(),
                  fmt::format("invalid Lathrim statue kind {}", kind));
}

TEST(FieldSymbols, EntriesBuildCheckResetAndPrune) {
    StatueField f;
    ASSERT_TRUE(sync_field_symbols(f.scene, true, true, false, std::vector{symbol_entry(1), symbol_entry(2)}));
    EXPECT_EQ(f.calls, (Calls{"load symbol 1", "load symbol 2"}));

    const struct {
        const char* name;
        SymbolUpdate entry;
        bool accepted;
    } identity[] = {
        {"placement word", [] { auto e = symbol_entry(1); e.placement[3] = 5; return e; }(), false},
        {"u16", [] { auto e = symbol_entry(1); e.value = 8; return e; }(), false},
        {"byte", [] { auto e = symbol_entry(1); e.byte = 0; return e; }(), false},
        {"the word is not identity", [] { auto e = symbol_entry(1); e.word = 9; return e; }(), true},
        {"unowned takes an owner", symbol_entry(1, 1, 5), true},
    };
    for (const auto& c : identity) {
        SCOPED_TRACE(c.name);
        // A fresh field for each case, because an accepted entry would change what the next one is
        // compared with.
        StatueField g;
        ASSERT_TRUE(sync_field_symbols(g.scene, false, false, false, std::vector{symbol_entry(1)}));
        const auto result = sync_field_symbols(g.scene, false, false, false, std::vector{c.entry});
        EXPECT_EQ(result.has_value(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(result.error(), SYMBOL_IDENTITY_CHANGED);
        }
    }
    StatueField owned;
    ASSERT_TRUE(sync_field_symbols(owned.scene, false, false, false, std::vector{symbol_entry(1, 1, 5)}));
    EXPECT_EQ(sync_field_symbols(owned.scene, false, false, false, std::vector{symbol_entry(1, 1, 6)}).error(),
              SYMBOL_IDENTITY_CHANGED);

    // An owned entry resets a symbol in its first phase: `cleared` takes `armed`.
    FieldSymbol& s = f.symbol(1);
    // Set by hand so that the reset has something to bring back to zero.
    s.hold = s.active = 1;
    s.animation_words = {4, 5};
    f.calls.clear();
    ASSERT_TRUE(sync_field_symbols(f.scene, false, false, false, std::vector{symbol_entry(1, 1, 3)}));
    EXPECT_EQ(f.calls, (Calls{"clear 1"}));
    EXPECT_EQ(s.phase, 2u);
    EXPECT_EQ(s.hold, 0u);
    EXPECT_EQ(s.active, 0u);
    // The builder set armed to 1, so cleared must now be 1 as well.
    EXPECT_EQ(s.cleared, s.armed);
    EXPECT_EQ(s.animation_words, (std::array<std::uint64_t, 2>{}));
    f.calls.clear();
    // The first reset left phase at 2, so the identical entry is accepted but clears nothing. With
    // force set, the next call clears again whatever the phase.
    ASSERT_TRUE(sync_field_symbols(f.scene, false, false, false, std::vector{symbol_entry(1, 1, 3)}));
    EXPECT_TRUE(f.calls.empty());  // no longer in its first phase
    ASSERT_TRUE(sync_field_symbols(f.scene, false, false, true, std::vector{symbol_entry(1, 1, 3)}));
    EXPECT_EQ(f.calls, (Calls{"clear 1"}));

    // An empty pruning list removes every symbol and hands its collider to the frame.
    ASSERT_TRUE(sync_field_symbols(f.scene, true, true, false, {}));
    EXPECT_TRUE(f.scene.symbols.empty());
    ASSERT_EQ(f.scene.removed_colliders.size(), 2u);
    EXPECT_EQ(f.scene.removed_colliders[0].collide_mask, 1u);
    EXPECT_EQ(f.scene.removed_colliders[1].collide_mask, 2u);
    EXPECT_EQ(sync_field_symbols(f.scene, false, false, false, std::vector{symbol_entry(4), symbol_entry(666)}).error(),
              "symbol builder refused");
    EXPECT_EQ(symbol_ids(f.scene), (std::vector<std::uint64_t>{4}));
}

TEST(FieldSymbols, TriggerMarksAnUnusedSymbolOnce) {
    StatueField f;
    ASSERT_TRUE(sync_field_symbols(f.scene, false, false, false, std::vector{symbol_entry(1)}));
    FieldSymbol& s = f.symbol(1);
    // Set to 1 so that the trigger's return of it to 0 can be seen.
    s.cleared = 1;
    trigger_symbol(f.scene, 1);
    EXPECT_EQ(s.used, 1u);
    EXPECT_EQ(s.phase, 1u);
    EXPECT_EQ(s.cleared, 0u);
    EXPECT_EQ(s.hold, 1u);
    // A phase the trigger would not set itself: used is already 1, so the second trigger must
    // leave 4 in place instead of going back to 1.
    s.phase = 4;
    trigger_symbol(f.scene, 1);
    EXPECT_EQ(s.phase, 4u);
    trigger_symbol(f.scene, 2);  // unknown: ignored, nothing waits
    EXPECT_EQ(symbol_ids(f.scene), (std::vector<std::uint64_t>{1}));
}

TEST(FieldStatues, AFieldWithoutAPlaceRefusesNewStatuesAndSymbols) {
    // A bare scene, without the two builders that StatueField installs. Kind 41 is valid, so the
    // refusal comes from the lack of a place and not from the kind check.
    FieldScene scene;
    EXPECT_EQ(sync_field_statues(scene, true, true, false, std::vector{statue_entry(1, 41)}),
              std::unexpected(std::string{FIELD_NO_PLACE}));
    EXPECT_EQ(sync_field_symbols(scene, true, true, false, std::vector{symbol_entry(1)}),
              std::unexpected(std::string{FIELD_NO_PLACE}));
    EXPECT_TRUE(scene.statues.empty());
    EXPECT_TRUE(scene.symbols.empty());
    // A trigger for a statue not yet listed waits for it, as with a place.
    trigger_statue(scene, 1);
    EXPECT_TRUE(scene.pending_statue_triggers.contains(1));
}

}  // namespace
}  // namespace ostwend::client

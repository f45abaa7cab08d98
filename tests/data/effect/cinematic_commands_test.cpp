#include "data/effect/cinematic_commands.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using namespace command;

std::vector<std::pair<std::uint8_t, std::uint64_t>> commands_kinds_and_owners(const std::vector<CinematicCommand>& list) {
    std::vector<std::pair<std::uint8_t, std::uint64_t>> out;
    for (const CinematicCommand& c : list) out.emplace_back(command_kind(c.command), c.owner);
    return out;
}

TEST(CinematicCommands, ValuesArePairedBetweenTheFixedCommands) {
    const std::vector<CinematicCommand> leading{cinematic_command(1, 10), cinematic_command(2, 20)};
    const std::vector<CinematicCommand> trailing{cinematic_command(9, 90)};
    const struct {
        const char* name;
        std::vector<CinematicCommand> leading;
        std::vector<std::uint64_t> values;
        std::vector<CinematicCommand> trailing;
        std::vector<std::pair<std::uint8_t, std::uint64_t>> expected;
    } cases[] = {
        {"two values",
         leading,
         {0xFFFFFFFF00000001ull, 5},
         trailing,
         {{1, 10}, {2, 20}, {6, 0xFFFFFFFF00000001ull}, {7, 0xFFFFFFFF00000001ull}, {6, 5}, {7, 5}, {9, 90}}},
        {"no values", leading, {}, trailing, {{1, 10}, {2, 20}, {9, 90}}},
        {"only values", {}, {3}, {}, {{6, 3}, {7, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CinematicCommand> out = lay_out_cinematic_commands(c.leading, c.values, c.trailing);
        EXPECT_EQ(commands_kinds_and_owners(out), c.expected);
        // The fixed commands pass through whole.
        ASSERT_GE(out.size(), c.leading.size());
        for (std::size_t k = 0; k < c.leading.size(); ++k) EXPECT_EQ(out[k], c.leading[k]);
    }
}

TEST(CinematicCommands, RecordsKnowTheirKindSelectorAndRoute) {
    const struct {
        const char* name;
        CombatEffectFields fields;
        std::uint8_t kind;
        std::uint32_t selector;
        bool reaches_frame;
    } cases[] = {
        {"corner particle", Impact0{.ground = 0}, 0, 0, true},
        {"ground impact", Impact0{.ground = 1}, 0, 0, true},
        {"impact of ground flag 2", Impact0{.ground = 2}, 0, 0, false},
        {"sound cue", Sound1{}, 1, 1, false},
        {"water burst", Burst2{.flash = 0}, 2, 0, true},
        {"flash burst", Burst2{.flash = 1}, 2, 1, false},
        {"flash flag of bit 1 only", Burst2{.flash = 2}, 2, 2, true},
        {"wood action", Action4{.action = 7}, 4, 7, false},
        {"sub-kind code 0", Idle6{.code = 0}, 6, 0, false},
        {"sub-kind code 1 means 0", Idle6{.code = 1}, 6, 0, false},
        {"sub-kind code 3", Idle7{.code = 3}, 7, 3, false},
        {"impacts and shake", Shake6{.shake = 0x010203}, 6, 4, true},
        {"shake argument", Shake7{}, 7, 5, true},
        {"owner requests", Owner8{}, 8, 0, false},
        {"handed-on values", Values9{.selector = 1}, 9, 1, true},
        {"element sound then impact", Impact10{.element = 16}, 10, 1, true},
        {"element block", Block15{.selector = 9}, 15, 9, true},
        {"tint then shake", TintShake15{}, 15, 6, true},
        {"end marker", End{}, 255, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CombatEffectCommand command{c.fields};
        EXPECT_EQ(command_kind(command), c.kind);
        EXPECT_EQ(command_selector(command), c.selector);
        EXPECT_EQ(command_reaches_frame(command), c.reaches_frame);
    }
}

TEST(CinematicCommands, ReadersStopAtTheFirstMarker) {
    const std::vector<CombatEffectCommand> commands{
        {Sound1{.sound = 3}}, {Tint0{.hold = 4}}, {End{}}, {Sound1{.sound = 9}}, {End{}}};
    const auto readable = readable_commands(commands);
    ASSERT_EQ(readable.size(), 2u);
    EXPECT_EQ(readable[1], (CombatEffectCommand{Tint0{.hold = 4}}));
    EXPECT_TRUE(readable_commands(std::span<const CombatEffectCommand>{}).empty());

    const std::vector<CinematicCommand> raised{cinematic_command(3, 1), cinematic_command(255, 1),
                                               cinematic_command(4, 1)};
    EXPECT_EQ(readable_commands(raised).size(), 1u);

    const std::vector<FieldSoundCue> cues{{.sound = 56, .option_tag = CUE_OPTION, .option_value = 3},
                                          {.sound = 41},
                                          {.sound = 68, .option_tag = CUE_END},
                                          {.sound = 67}};
    EXPECT_EQ(readable_cues(cues).size(), 2u);
    EXPECT_EQ(readable_cues(std::span{cues}.first(2)).size(), 2u);
}

}  // namespace
}  // namespace ostwend::data

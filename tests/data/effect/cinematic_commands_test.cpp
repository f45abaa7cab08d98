/*
 * Checks cinematic commands and server events, largely through tables whose rows hold an input and
 * the answers expected for it. The first group covers how a command list is laid out around a set
 * of values, what kind and selector a record reports, whether it reaches the frame, and where
 * readers stop. The second group covers the kind, owner, value and validity of server events, and
 * which kind numbers are queued or start something. SCOPED_TRACE puts the row's name or kind into
 * a failure message, so a new row needs a name that tells it apart.
 */
#include "data/effect/cinematic_commands.hpp"

#include <gtest/gtest.h>

namespace ostwend::data {
namespace {

using namespace command;

// Keeps just the kind and owner, so that an expected layout can be written as short pairs; whole
// commands are compared separately.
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
    // Each value becomes a command of kind 6 followed by one of kind 7, with the value as owner.
    // The pairs stay together: values v and 5 give 6 v, 7 v, 6 5, 7 5, not both sixes first. The
    // value with its high half set would come out as 1 if it were cut to 32 bits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CinematicCommand> out = lay_out_cinematic_commands(c.leading, c.values, c.trailing);
        EXPECT_EQ(commands_kinds_and_owners(out), c.expected);
        // The fixed commands pass through whole.
        ASSERT_GE(out.size(), c.leading.size());
        // The size check above leaves the test on failure, so out[k] cannot run past the end here.
        for (std::size_t k = 0; k < c.leading.size(); ++k) EXPECT_EQ(out[k], c.leading[k]);
    }
}

TEST(CinematicCommands, RecordsKnowTheirKindSelectorAndRoute) {
    const struct {
        const char* name;
        CombatEffectFields fields;
        std::uint8_t kind;
        // Some records take the selector from a field and others have a fixed one: Action4 passes
        // on its action 7, while Shake6 gives 4 whatever its argument 0x010203 says. For Idle6 the
        // codes 0 and 1 both give 0, but 3 stays 3.
        std::uint32_t selector;
        // Flags count by exact value, not as true or false. Impact0 reaches the frame with ground
        // 0 or 1 but not 2, whereas Burst2 is held back by flash 1 and passes with 0 or 2.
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
    // The marker in the middle decides: the two records before it are readable, and the sound 9
    // after it is dropped even though a second marker closes the list.
    const std::vector<CombatEffectCommand> commands{
        {Sound1{.sound = 3}}, {Tint0{.hold = 4}}, {End{}}, {Sound1{.sound = 9}}, {End{}}};
    const auto readable = readable_commands(commands);
    ASSERT_EQ(readable.size(), 2u);
    EXPECT_EQ(readable[1], (CombatEffectCommand{Tint0{.hold = 4}}));
    EXPECT_TRUE(readable_commands(std::span<const CombatEffectCommand>{}).empty());

    // Raised commands have no End record here; kind 255 plays that part, so one of the three is
    // left.
    const std::vector<CinematicCommand> raised{cinematic_command(3, 1), cinematic_command(255, 1),
                                               cinematic_command(4, 1)};
    EXPECT_EQ(readable_commands(raised).size(), 1u);

    // Cues end by their option tag. The cue that carries CUE_END is itself left out, so sound 68
    // is dropped along with 67 behind it, while CUE_OPTION on the first cue does not stop the
    // reader.
    const std::vector<FieldSoundCue> cues{{.sound = 56, .option_tag = CUE_OPTION, .option_value = 3},
                                          {.sound = 41},
                                          {.sound = 68, .option_tag = CUE_END},
                                          {.sound = 67}};
    EXPECT_EQ(readable_cues(cues).size(), 2u);
    // With no marker in the span, its own end stops the reader.
    EXPECT_EQ(readable_cues(std::span{cues}.first(2)).size(), 2u);
}

}  // namespace
}  // namespace ostwend::data

namespace ostwend::data {
namespace {

TEST(ServerCinematicEvents, KindsOwnersValuesAndLayouts) {
    using namespace cinematic_event;
    const struct {
        const char* name;
        ServerCinematicEvent event;
        std::uint8_t kind;
        // Empty means that the event reports no value, which is not the same as a part whose value
        // is 0. SteerSpawn holds a value of 4 marked as present, and still reports none.
        std::optional<std::uint64_t> value;
        // Validity ties the layout to the kind. Group words are accepted on kind 54 and refused on
        // 56; index 256 is too wide for 54, though 300 is fine on 50. Kind 63 must carry a part
        // position and 58 must not. An animation is valid for effect 252 and not for 250.
        bool valid;
    } cases[] = {
        {"start", Start{.owner = 9, .effect = 3}, 46, std::nullopt, true},
        {"steer with a point", Steer47{.owner = 9, .steer = SteerPoint{.flag = 1}}, 47, std::nullopt, true},
        {"point part: no value", PointPart{.owner = 9, .part_index = 2}, 48, std::nullopt, true},
        {"part", Part{.kind = 50, .owner = 9, .part_index = 300, .value = 0x1122334455667788u}, 50,
         0x1122334455667788u, true},
        {"grouped part", Part{.kind = 54, .owner = 9, .part_index = 3, .value = 5, .group_words = {1, 2}}, 54, 5, true},
        {"grouped part with a wide index", Part{.kind = 54, .owner = 9, .part_index = 256}, 54, 0, false},
        {"group words on a plain part", Part{.kind = 56, .owner = 9, .group_words = {1}}, 56, 0, false},
        {"kind 63 carries its part position",
         Part{.kind = 63, .owner = 9, .part_position = NativeVec4{}}, 63, 0, true},
        {"kind 63 without it", Part{.kind = 63, .owner = 9}, 63, 0, false},
        {"a part position elsewhere", Part{.kind = 58, .owner = 9, .part_position = NativeVec4{}}, 58, 0, false},
        {"an odd kind as a part", Part{.kind = 51, .owner = 9}, 51, 0, false},
        {"animation", Animation{.owner = 9, .effect = 252}, 60, std::nullopt, true},
        {"animation of another effect", Animation{.owner = 9, .effect = 250}, 60, std::nullopt, false},
        {"steer", Steer{.kind = 64, .owner = 9}, 64, std::nullopt, true},
        {"an even kind as a steer", Steer{.kind = 62, .owner = 9}, 62, std::nullopt, false},
        {"steer pair", SteerPair{.owner = 9}, 55, std::nullopt, true},
        {"steer and spawn", SteerSpawn{.value_present = 1, .value = 4, .owner = 9}, 61, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kind, owner and value are expected from invalid rows too, so these readers must give
        // their answers without validity having been checked first.
        EXPECT_EQ(server_cinematic_kind(c.event), c.kind);
        EXPECT_EQ(server_cinematic_owner(c.event), 9u);
        EXPECT_EQ(server_cinematic_value(c.event), c.value);
        EXPECT_EQ(server_cinematic_event_valid(c.event), c.valid);
    }
}

TEST(ServerCinematicEvents, WhichKindsQueueStartAndSteer) {
    const struct {
        std::uint8_t kind;
        bool queued;
        bool starts;
    } cases[] = {{45, false, false}, {46, true, true},  {47, true, false}, {48, true, true},
                 {60, true, true},   {61, true, false}, {62, false, false}, {63, true, true},
                 {64, true, false},  {65, false, false}};
    // The rows probe both ends of the range, 45 and 65, and the gap at 62. The kinds that start
    // something are queued as well, but 47, 61 and 64 are queued without starting anything, so the
    // two answers cannot stand in for each other.
    for (const auto& c : cases) {
        // Widened to int because an 8-bit kind would be printed as a character in the failure
        // message.
        SCOPED_TRACE(int{c.kind});
        EXPECT_EQ(queued_cinematic_kind(c.kind), c.queued);
        EXPECT_EQ(starting_cinematic_kind(c.kind), c.starts);
    }
}

}  // namespace
}  // namespace ostwend::data

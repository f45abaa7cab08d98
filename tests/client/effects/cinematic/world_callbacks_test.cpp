#include "client/effects/cinematic/world_callbacks.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace ostwend::client {
namespace {

TEST(SpawnValueSource, NativeDrawsRunTheParticleTwisterAcrossItsRegenerations) {
    data::Mt19937 generator = data::mt19937_seed(4352);
    TransportedValues transported{{3, {true, 77}}};
    SpawnValueSource source(transported, generator);
    // The standard generator loaded with the same 624 words, about to regenerate them.
    std::stringstream words;
    for (const std::uint32_t w : generator.words) words << w << ' ';
    words << generator.index;
    std::mt19937 reference;
    words >> reference;
    // 1,300 draws regenerate the 624 words twice, the second time on the 1,249th draw.
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(next_spawn_value(source, 3, true), reference()) << i;
    // Runs of draws give the same words, across the next regeneration.
    for (const std::size_t length : {36u, 1u, 700u}) {
        std::vector<std::uint32_t> run(length);
        source.next_cinematic_randoms(3, true, run);
        for (std::size_t k = 0; k < length; ++k) ASSERT_EQ(run[k], reference()) << length << ", " << k;
    }
    // The particle state's twister itself has moved on; the transported value is untouched.
    EXPECT_EQ(data::mt19937_next_u32(generator), reference());
    EXPECT_EQ(transported.at(3), (TransportedValue{true, 77}));
    EXPECT_EQ(source.take_fault(), std::nullopt);
}

TEST(SpawnValueSource, ATransportedValueIsTakenOnceAndAMissingOneIsTheServersFault) {
    const struct {
        const char* name;
        TransportedValues transported;
        std::vector<std::uint32_t> answers;  // two draws for owner 5
        std::optional<std::uint64_t> fault;
    } cases[] = {
        {"taken, then spent", {{5, {true, 0xDEADBEEFu}}}, {0xDEADBEEFu, 0}, 5},
        {"not in the frame", {{6, {true, 1}}}, {0, 0}, 5},
        {"already taken", {{5, {false, 9}}}, {0, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data::Mt19937 generator = data::mt19937_seed(1);
        const data::Mt19937 untouched = generator;
        // Two draws one by one, then the same frame's two as one run.
        for (const bool run : {false, true}) {
            SCOPED_TRACE(run ? "a run" : "one by one");
            TransportedValues transported = c.transported;
            SpawnValueSource source(transported, generator);
            std::vector<std::uint32_t> answers(2);
            if (run) {
                source.next_cinematic_randoms(5, false, answers);
            } else {
                for (std::uint32_t& a : answers) a = next_spawn_value(source, 5, false);
            }
            EXPECT_EQ(answers, c.answers);
            EXPECT_EQ(source.take_fault(), c.fault);
            EXPECT_EQ(source.take_fault(), std::nullopt);  // reported once
            EXPECT_EQ(generator, untouched);              // transported draws never step the twister
            if (transported.contains(5)) {
                EXPECT_FALSE(transported.at(5).present);
            }
        }
    }
}

TEST(EmitObjectCommand, StampsTheObjectsWordsIntoKindZeroCommandsInTheOrderRaised) {
    std::vector<data::CombatEffectCommand> commands;
    const data::NativeVec4 point{data::NativeFloat{0x42C80000u}, data::NATIVE_ZERO, data::NATIVE_ONE, data::NATIVE_ONE};
    ObjectCommandEmitter emitter{commands, 4, 64, point};
    ObjectCommandTail impact;
    impact.block = {0, 1, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ObjectCommandTail tint;
    tint.block = {2, 0, 0, 0, 20, 0, 0, 0};
    ObjectCommandTail unknown;
    unknown.block = {3, 9, 9, 9, 9};
    emit_object_command(emitter, impact);
    emit_object_command(emitter, tint);
    emit_object_command(emitter, unknown);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], (data::CombatEffectCommand{data::command::Impact0{4, 64, point, 1, 3}}));
    EXPECT_TRUE(data::command_reaches_frame(commands[0]));
    // A tint of 20 frames, which the driver carries out itself.
    EXPECT_EQ(commands[1], (data::CombatEffectCommand{data::command::Tint0{20}}));
    EXPECT_FALSE(data::command_reaches_frame(commands[1]));
    // Kind 0 has no selector 3: carried with its selector and dropped by the driver.
    EXPECT_EQ(data::command_kind(commands[2]), 0);
    EXPECT_EQ(data::command_selector(commands[2]), 3u);
    EXPECT_FALSE(data::command_reaches_frame(commands[2]));
}

}  // namespace
}  // namespace ostwend::client

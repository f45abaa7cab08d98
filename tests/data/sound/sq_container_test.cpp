/*
 * Checks the validator for sequence containers, which accepts one fixed header layout and returns
 * the bytes unchanged. The second test starts each case from a good one-event file, breaks one
 * property of it and expects the same message for every fault.
 */
#include "data/sound/sq_container.hpp"

#include "support/iso_builder.hpp"
#include "support/sound_bank_builder.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ostwend::data::sound {
namespace {

TEST(SequenceContainer, AcceptsTheOneLayoutUnchanged) {
    // One event is the shortest form accepted; 300 shows that the size words are compared with the
    // real length and not with a constant.
    for (const std::size_t events : {std::size_t{1}, std::size_t{300}}) {
        const auto file = support::sq_file(events, 7);
        const auto checked = validate_sequence_container(file);
        ASSERT_TRUE(checked.has_value()) << events;
        EXPECT_EQ(*checked, file);
    }
}

TEST(SequenceContainer, RefusesEveryOtherLayout) {
    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    const auto word = [](std::size_t at, std::uint32_t value) -> Edit {
        return [=](std::vector<std::uint8_t>& b) { support::put_le_u32(b, at, value); };
    };
    const auto byte = [](std::size_t at, std::uint8_t value) -> Edit {
        return [=](std::vector<std::uint8_t>& b) { b[at] = value; };
    };
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"no event byte", [](auto& b) {
             // Both size words are lowered along with the file. With its one event the file is 75
             // bytes and the Midi chunk 75 - 48 = 27; without it they are 74 and 26. The sizes
             // still agree, so the missing event is the only fault left.
             b.pop_back();
             support::put_le_u32(b, 28, 74);
             support::put_le_u32(b, 56, 74 - 48);
         }},
        {"size word one above the length", word(28, 76)},
        {"size word one below the length", word(28, 74)},
        {"version 2.0", word(12, 0x00020000)},
        {"reserved half of the version word set", word(12, 0x00010001)},
        {"Vers chunk size", word(8, 17)},
        {"creator tag", byte(0, 'X')},
        {"Sequ tag", byte(20, 'v')},
        {"Sequ chunk size", word(24, 33)},
        {"song chunk", word(32, 0)},
        {"Midi chunk offset", word(36, 52)},
        {"sound-effect sequence chunk", word(40, 0)},
        {"sound-effect song chunk", word(44, 0)},
        {"Midi tag", byte(52, 'j')},
        {"Midi chunk size", word(56, 28)},
        {"two MIDI blocks", word(60, 1)},
        {"block offset", word(64, 24)},
        {"event offset", word(68, 8)},
        {"resolution 96", [](auto& b) { b[72] = 96, b[73] = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = support::sq_file(1);
        c.edit(file);
        const auto checked = validate_sequence_container(std::move(file));
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error(), AssetError::format("unsupported or truncated Lathrim sequence container"));
    }
}

}  // namespace
}  // namespace ostwend::data::sound

/*
 * Checks that an offline executable's word grants can be read back out of the machine code of its
 * initializer, and that a changed initializer is refused with an exact message. The tests take the
 * assembled executable from a shared disc fixture, patch words into a copy by program address,
 * then run that copy through the image loader and the reader. Accepted results must equal the
 * supported set, while the refusal text shows which check stopped the read.
 */
#include "data/tables/word_progression.hpp"

#include "support/offline_tables_disc.hpp"
#include "support/sound_disc.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ostwend::data {
namespace {

const support::SoundDiscFiles& progression_disc() {
    static const support::SoundDiscFiles& files = support::default_sound_disc_files();
    return files;
}

// A load failure is handed on as the same error type, so callers see one result whichever of the
// two steps failed.
std::expected<OfflineWordProgression, AssetError> progression_of(const std::vector<std::uint8_t>& file) {
    auto image = load_program_image(file);
    if (!image) return std::unexpected(image.error());
    return read_offline_word_progression(*image);
}

// The address of the n-th unlock call of the assembled initializer (four words of prologue, three per grant).
std::uint32_t grant_call(std::uint32_t n) { return WORD_INITIALIZER_START + 16 + 12 * n + 4; }

std::string changed_bits(OfflineWordProgression set) { return fmt::format("{:08x}", fmt::join(set.bits, ", ")); }

TEST(OfflineWordProgression, ReadsTheGrantsOfTheAssembledInitializer) {
    const auto set = progression_of(progression_disc().offline_executable);
    // The assertion must come before the dereferences below, since an expected that holds an error
    // has no value to read.
    ASSERT_TRUE(set.has_value()) << set.error().message;
    EXPECT_EQ(*set, progression_disc().offline_tables.word_progression);
    EXPECT_EQ(*set, supported_word_progression());
    EXPECT_TRUE(set->granted(48));
    EXPECT_FALSE(set->granted(130));
    EXPECT_TRUE(set->granted(295));
    EXPECT_FALSE(set->granted(479));
}

TEST(OfflineWordProgression, RefusesAChangedInitializer) {
    OfflineWordProgression without_48 = supported_word_progression();
    // Id 48 lives in word 1 at bit 16, as 48 = 32 + 16.
    without_48.bits[1] &= ~(1u << 16);
    const std::uint32_t last = WORD_INITIALIZER_END - 4;
    const struct {
        const char* name;
        // The word after a call is its delay slot and carries the id in its low half: 0x240501E0
        // holds 0x1E0 = 480, one past the highest id, 479.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> patches;  // address, word
        std::string text;
    } cases[] = {
        {"selector", {{WORD_PROGRESSION_SELECTOR_ADDRESS, 5}}, "Lathrim Offline word progression selector at 0x00459ef8 changed"},
        {"delay slot", {{grant_call(3) + 4, 0x24060077}},
         fmt::format("Lathrim Offline word initializer call at 0x{:08x} has unexpected delay slot 0x24060077", grant_call(3))},
        {"id 480", {{grant_call(0) + 4, 0x240501E0}}, "Lathrim Offline default word ID 480 is outside its 480-bit list"},
        // The first grant (48) becomes a second grant of 116: 148 calls, one bit fewer.
        {"id granted twice", {{grant_call(0) + 4, 0x24050074}},
         fmt::format("Lathrim Offline word initializer changed: 148 unlock calls, bits [{}]", changed_bits(without_48))},
        {"call dropped", {{grant_call(147), 0}},
         fmt::format("Lathrim Offline word initializer changed: 147 unlock calls, bits [{}]",
                     changed_bits(supported_word_progression()))},
        // A call in the last word of the body reads its delay slot from the routine after it.
        {"call in the last word", {{last, WORD_UNLOCK_CALL}},
         "Lathrim Offline word initializer call at 0x0018b23c has unexpected delay slot 0x03e00008"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This copies the executable, so one case's patches never reach the next case or the
        // shared fixture.
        auto file = progression_disc().offline_executable;
        for (const auto& [address, word] : c.patches) support::patch_program_u32(file, address, word);
        const auto set = progression_of(file);
        ASSERT_FALSE(set.has_value());
        EXPECT_EQ(set.error().message, c.text);
    }
}

TEST(OfflineWordProgression, ScansTheLastWordsDelaySlotPastTheBody) {
    auto file = progression_disc().offline_executable;
    // The last grant moves into the body's last word; its id sits at 0x18B240, outside the scanned range.
    support::patch_program_u32(file, grant_call(147), 0);
    support::patch_program_u32(file, WORD_INITIALIZER_END - 4, WORD_UNLOCK_CALL);
    // The end address is exclusive for calls but still readable as a delay slot. One call was
    // cleared and one added, so the total stays at 148.
    support::patch_program_u32(file, WORD_INITIALIZER_END, 0x24050000 | 290);
    const auto set = progression_of(file);
    ASSERT_TRUE(set.has_value()) << set.error().message;
    EXPECT_EQ(*set, supported_word_progression());
}

}  // namespace
}  // namespace ostwend::data

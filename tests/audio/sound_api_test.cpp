/*
 * Tests the calls that the rest of the program makes on a whole sound system, built from a small
 * playable disc. A call usually leaves a request or a changed level in the engine, and
 * update_music_controller or render_audio_frame then carries it out, so most tests alternate calls
 * with updates and look at the engine in between. They look through one helper that holds the
 * engine's mutex. Streams of decoded samples come from a release archive that the tests build
 * themselves, which lets them also check a file that is absent.
 */
#include "audio/sound_api.hpp"

#include "data/sound/sound_tables.hpp"
#include "support/archive_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/playable_sound_disc.hpp"
#include "support/zlib_tools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

namespace ostwend::audio {
namespace {

// The engine's fields, read under its mutex.
template <class Fn>
auto api_peek(SoundSystem& sound, Fn&& fn) {
    // The lambdas passed here mostly return a value, so they use EXPECT and an if instead of
    // ASSERT, whose bare return would not compile in them.
    return sound.engine.with_engine([&](SoundEngine& engine) { return fn(engine); });
}

std::vector<std::uint8_t> api_pending(SoundSystem& sound) {
    // Taking the messages also empties the queue, so each call shows only what was added since the
    // one before.
    return api_peek(sound, [](SoundEngine& e) { return std::exchange(e.pending_messages, {}); });
}

// A release holding a Ping whose frame f is (f + 1, -(f + 1)) modulo 2^15.
const support::TestRelease& api_ping_release() {
    // Built on first use and then shared, since compressing the whole Ping again for each test
    // would be slow.
    static const support::TestRelease release = [] {
        std::vector<std::uint8_t> pcm(PING_FRAMES * 4);
        for (std::size_t f = 0; f < PING_FRAMES; ++f) {
            // Samples are 16-bit, low byte first, left before right. Frame 0 is (1, -1) and
            // becomes 01 00 FF FF. The mask keeps the left sample from overflowing into negative
            // values.
            const auto left = static_cast<std::uint16_t>((f + 1) & 0x7FFF);
            const auto right = static_cast<std::uint16_t>(-static_cast<std::int32_t>((f + 1) & 0x7FFF));
            pcm[4 * f] = static_cast<std::uint8_t>(left);
            pcm[4 * f + 1] = static_cast<std::uint8_t>(left >> 8);
            pcm[4 * f + 2] = static_cast<std::uint8_t>(right);
            pcm[4 * f + 3] = static_cast<std::uint8_t>(right >> 8);
        }
        const auto stream = support::python_zlib_stream(pcm);
        support::TestRelease r;
        r.add(std::string{PING_FILE}, std::string(stream.begin(), stream.end()));
        return r;
    }();
    return release;
}

TEST(SoundApi, VolumesBecomeLevelWords) {
    // The level is the volume times 256, rounded to the nearest whole number and held to 0 to 256.
    // So 0.002 gives 0.512 and becomes 1, 0.001 gives 0.256 and becomes 0, and 0.998 gives 255.49
    // and becomes 255. NaN has no order and must still end at a defined level, here 0.
    const struct {
        float se, bgm;
        std::uint32_t se_level, bgm_level;
    } cases[] = {
        {0.5f, 1.0f, 128, 256},
        {1.0001f, -3.0f, 256, 0},
        {0.001f, 0.002f, 0, 1},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0, 256},
        {0.998f, 0.9999f, 255, 256},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sound_volume_level(c.se), c.se_level) << c.se;
        EXPECT_EQ(sound_volume_level(c.bgm), c.bgm_level) << c.bgm;
    }

    const auto sound = support::playable_sound_system(support::playable_sound_disc_files(), "sound-api-volumes");
    ASSERT_NE(sound, nullptr);
    set_sound_volumes(*sound, 0.5f, 0.25f);
    api_peek(*sound, [](SoundEngine& e) {
        EXPECT_EQ(e.music_controller.se_level, 128u);
        EXPECT_EQ(e.music_controller.bgm_level, 64u);
        EXPECT_TRUE(e.music_controller.se_changed && e.music_controller.bgm_changed);
        return 0;
    });
    // The update passes the levels on and clears both change flags, so a flag set after the next
    // call comes from that call.
    update_music_controller(*sound);
    // The effect volume repeats 0.5 while the music volume goes from 64 to 256, which separates a
    // real change from a repeated one.
    set_sound_volumes(*sound, 0.5f, 1.0f);
    api_peek(*sound, [](SoundEngine& e) {
        EXPECT_EQ(e.hsyn.ports[0].level, 128u) << "the update sent the new effect level";
        EXPECT_FALSE(e.music_controller.se_changed) << "the same level again is no change";
        EXPECT_TRUE(e.music_controller.bgm_changed);
        return 0;
    });
}

TEST(SoundApi, SystemEffectsPlayWithTheirRepeatGuard) {
    const auto& files = support::playable_sound_disc_files();
    const auto sound = support::playable_sound_system(files, "sound-api-system-effects");
    ASSERT_NE(sound, nullptr);
    const auto& e18 = files.tables.system_effects[18];
    // A system effect is sent as a program change followed by a note on, both on the effect's
    // channel. The note and the volume are masked to 7 bits because a set top bit would make them
    // status bytes.
    const std::vector<std::uint8_t> plays18 = {static_cast<std::uint8_t>(0xC0 | e18.channel), e18.program,
                                               static_cast<std::uint8_t>(0x90 | e18.channel),
                                               static_cast<std::uint8_t>(e18.note & 0x7F),
                                               static_cast<std::uint8_t>(e18.base_volume & 0x7F)};
    // Counter 0 to 4: the guarded effects do not play at start-up.
    for (int step = 0; step < 5; ++step) {
        play_system_effect(*sound, 18);
        EXPECT_TRUE(api_pending(*sound).empty()) << "step " << step;
        update_music_controller(*sound);
    }
    // The updates may have queued messages of their own. They are dropped so that the first step
    // sees just what its effect adds.
    api_pending(*sound);
    const struct {
        int effect;
        bool plays;
    } steps[] = {{18, true}, {18, false}, {18, false}, {16, true}, {16, true}, {18, true}, {17, true}};
    // One update runs between steps. Effect 18 is refused one and two updates after it played and
    // is allowed again five updates after, while effect 16 may play twice in a row.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        play_system_effect(*sound, steps[i].effect);
        const auto bytes = api_pending(*sound);
        EXPECT_EQ(!bytes.empty(), steps[i].plays) << "step " << i << " effect " << steps[i].effect;
        if (steps[i].effect == 18 && steps[i].plays) {
            EXPECT_EQ(bytes, plays18);
        }
        update_music_controller(*sound);
        api_pending(*sound);
    }

    // None of these may queue a message: the first has an entry in the table whose program is
    // marked by its top bit, and the other two have no entry at all, so they must be refused
    // before the table is read.
    const struct {
        const char* name;
        std::int32_t effect;
    } silent[] = {{"program bit 7", 4}, {"negative", -1}, {"past the table", 256}};
    for (const auto& c : silent) {
        play_system_effect(*sound, c.effect);
        EXPECT_TRUE(api_pending(*sound).empty()) << c.name;
    }
    play_effect(*sound, 256, std::nullopt, {}, 0, 0);
    EXPECT_TRUE(api_pending(*sound).empty()) << "an effect past the table";
    // The same arguments with an index inside the table do sound, so the silence before came from
    // the index.
    play_effect(*sound, 1, std::nullopt, {}, 0, 0);
    EXPECT_FALSE(api_pending(*sound).empty());
}

TEST(SoundApi, FoodVoicesQueueOnlyPlayableLines) {
    const auto& files = support::playable_sound_disc_files();
    const auto sound = support::playable_sound_system(files, "sound-api-food");
    ASSERT_NE(sound, nullptr);
    // Each row fails one condition and would pass the others: the marker has to be -100, the index
    // must lie inside the table, and its entry needs a clip.
    const struct {
        const char* name;
        std::int32_t marker;
        std::uint32_t index;
    } refused[] = {{"another marker", -99, 0}, {"past the table", -100, 16}, {"no clip", -100, 5}};
    for (const auto& c : refused) EXPECT_FALSE(queue_food_voice(*sound, c.marker, c.index)) << c.name;
    // Muting refuses a line that is otherwise playable: the same marker and index are accepted
    // below once the mute is lifted.
    set_voice_stream_mute(*sound, true);
    EXPECT_FALSE(queue_food_voice(*sound, -100, 0)) << "muted";
    set_voice_stream_mute(*sound, false);

    // Three lines in one step: the queue holds two starts, both of the last line, which starts once.
    EXPECT_TRUE(queue_food_voice(*sound, -100, 0));
    EXPECT_TRUE(queue_food_voice(*sound, -100, 1));
    EXPECT_TRUE(queue_food_voice(*sound, -100, 2));
    update_music_controller(*sound);
    const data::FoodVoiceEntry& entry = files.food_table[2];
    const auto at = files.food_voices.begin() + entry.offset;
    // The stream's first read is at least 32,768 bytes but cannot go past the end of the file, so
    // the comparison is cut the same way.
    const std::size_t read = std::min<std::size_t>(32'768, files.food_voices.size() - entry.offset);
    api_peek(*sound, [&](SoundEngine& e) {
        EXPECT_TRUE(e.external_stream.has_value());
        // An EXPECT does not leave the lambda, so the stream is tested again before it is used.
        if (e.external_stream) {
            EXPECT_TRUE(std::equal(at, at + read, e.external_stream->bytes.begin()));
        }
        EXPECT_EQ(e.spu.input_volume, (std::array<std::uint16_t, 2>{0x6FFF, 0x6FFF}));
        return 0;
    });
    // The request alone changes nothing yet. The following update carries it out.
    queue_stream_kind2(*sound);
    update_music_controller(*sound);
    EXPECT_FALSE(api_peek(*sound, [](SoundEngine& e) { return e.external_stream.has_value(); }))
        << "the second kind stops the stream";
}

TEST(SoundApi, VoiceReadsAreSizedAndBounded) {
    const auto& files = support::playable_sound_disc_files();
    const auto sound = support::playable_sound_system(files, "sound-api-voice-reads");
    ASSERT_NE(sound, nullptr);
    const auto file_size = static_cast<std::int64_t>(files.food_voices.size());
    // The file must be longer than the 40,960 bytes of the third case. Otherwise the end of the
    // file would cut the read and hide the rounding.
    ASSERT_GT(file_size, 50'000);
    // A size is raised to at least 32,768 and rounded up to a multiple of 2,048: 40,000 lies
    // between 19 * 2,048 = 38,912 and 20 * 2,048 = 40,960. The largest size would pass the 32-bit
    // range when rounded up, so the sum needs a wider type. What is left is cut at the end of the
    // file.
    const struct {
        const char* name;
        std::int32_t offset, size;
        std::optional<std::int64_t> bytes;
    } cases[] = {
        {"at least 32,768", 0, 100, 32'768},
        {"no size", 0, 0, 32'768},
        {"rounded up to 2,048", 0, 40'000, 40'960},
        {"the largest size", 0, std::numeric_limits<std::int32_t>::max(), file_size},
        {"cut at the file's end", static_cast<std::int32_t>(file_size - 1000), 100, 1000},
        {"negative offset", -2, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = read_voice_stream(sound->disc.get(), {"VOICE/FOOD.BIN", c.offset, c.size, 0});
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(static_cast<std::int64_t>(bytes->size()), *c.bytes);
        }
    }
    // The capture starts after the table of cases, so the log holds only the message of the read
    // below.
    support::LogCapture log{"ostwend_audio::sound_api"};
    const auto past = static_cast<std::int32_t>(file_size + 1);
    // One byte past the end is an error that is logged, unlike a read that starts inside the file
    // and merely runs over.
    EXPECT_FALSE(read_voice_stream(sound->disc.get(), {"VOICE/FOOD.BIN", past, 100, 0}).has_value());
    EXPECT_EQ(log.lines(), std::vector<std::string>{fmt::format(
                               "error Voice stream could not be read path=VOICE/FOOD.BIN offset={} "
                               "error=VOICE/FOOD.BIN: offset {} is past the end",
                               past, past)});
}

TEST(SoundApi, StreamsFadeOnceAndThePingRestarts) {
    const auto release = api_ping_release().data();
    const auto sound = support::playable_sound_system(support::playable_sound_disc_files(), "sound-api-streams", release);
    ASSERT_NE(sound, nullptr);
    api_peek(*sound, [](SoundEngine& e) {
        // The fade is set up almost finished, with 100 of 6,400 frames left. A restart would put
        // the counter back to the full length and make the music swell again.
        e.homebrew_music = {.state = StreamPlayerState::Fading, .fade_left = 100, .fade_length = 6'400,
                            .samples = std::vector<std::int16_t>(8, 1)};
        e.ambient_noise = start_ambient_noise();
        return 0;
    });
    fade_out_all_music(*sound);
    api_peek(*sound, [](SoundEngine& e) {
        EXPECT_EQ(e.homebrew_music.fade_left, 100u) << "a running fade is not restarted";
        EXPECT_EQ(e.ambient_noise.state, StreamPlayerState::Fading);
        EXPECT_EQ(e.ambient_noise.fade_left, AMBIENT_NOISE_FADE_FRAMES);
        return 0;
    });

    ASSERT_TRUE(play_boss_door_ping(*sound).has_value());
    const auto first = api_peek(*sound, [](SoundEngine& e) {
        // Rendering moves the Ping on by one position a frame, so it stands well away from 0
        // before it is played again.
        for (int f = 0; f < 1000; ++f) render_audio_frame(e);
        return e.ping ? e.ping->position : 0;
    });
    EXPECT_EQ(first, 1000u);
    ASSERT_TRUE(play_boss_door_ping(*sound).has_value());
    api_peek(*sound, [](SoundEngine& e) {
        EXPECT_TRUE(e.ping.has_value());
        if (e.ping) {
            EXPECT_EQ(e.ping->position, 0u) << "the second Ping starts from its beginning";
        }
        return 0;
    });
    stop_all_streams(*sound);
    EXPECT_FALSE(api_peek(*sound, [](SoundEngine& e) { return e.ping.has_value(); }));

    api_peek(*sound, [](SoundEngine& e) {
        e.homebrew_music = {.state = StreamPlayerState::Playing, .samples = std::vector<std::int16_t>(8, 1)};
        return 0;
    });
    // The release built for this test holds only the Ping, so the music file cannot be found. The
    // eight samples set just before show whether the failed call touched the engine.
    const auto homebrew = play_homebrew_music(*sound);
    ASSERT_FALSE(homebrew.has_value());
    EXPECT_EQ(homebrew.error(), "homebrew_music.zlib is not in this build's release data");
    EXPECT_EQ(api_peek(*sound, [](SoundEngine& e) { return e.homebrew_music.samples.size(); }), 8u)
        << "a failed decode leaves the engine alone";
}

TEST(SoundApi, TheHomebrewMusicStartsWithItsNoiseAndFadesOut) {
    // Silence but for a first frame of (1000, -1000), so the stream compresses to little.
    std::vector<std::uint8_t> pcm(HOMEBREW_MUSIC_FRAMES * 4, 0);
    // Low byte first again: 0x03E8 is 1000 and 0xFC18 is -1000.
    pcm[0] = 0xE8, pcm[1] = 0x03, pcm[2] = 0x18, pcm[3] = 0xFC;
    const auto stream = support::python_zlib_stream(pcm);
    support::TestRelease release;
    release.add(std::string{HOMEBREW_MUSIC_FILE}, std::string(stream.begin(), stream.end()));
    const auto sound = support::playable_sound_system(support::playable_sound_disc_files(), "sound-api-homebrew",
                                                      release.data());
    ASSERT_NE(sound, nullptr);
    // Music parts and a sequence slot are started first, so that the check below shows the
    // homebrew music turning the parts off.
    play_music(*sound, 1);
    set_sequence_slot(*sound, 0, true);
    ASSERT_TRUE(play_homebrew_music(*sound).has_value());
    api_peek(*sound, [](SoundEngine& e) {
        EXPECT_EQ(e.homebrew_music.state, StreamPlayerState::Playing);
        EXPECT_EQ(e.homebrew_music.position, 0u);
        EXPECT_EQ(e.ambient_noise.state, StreamPlayerState::Playing);
        EXPECT_EQ(e.ambient_noise.generator, AMBIENT_NOISE_SEED);
        for (const std::int32_t state : e.music_controller.part_states) EXPECT_NE(state, 1) << "the parts are off";
        // With the noise stopped and the effect level at 0, the rendered frame has to equal the
        // first stored sample pair exactly.
        e.ambient_noise.state = StreamPlayerState::Stopped;  // the music alone from here
        e.music_controller.se_level = 0;
        const RenderedFrame first = render_audio_frame(e);
        EXPECT_EQ(first, (RenderedFrame{1000, -1000}));
        return 0;
    });
    fade_out_all_music(*sound);
    api_peek(*sound, [](SoundEngine& e) {
        EXPECT_EQ(e.homebrew_music.state, StreamPlayerState::Fading);
        EXPECT_EQ(e.homebrew_music.fade_left, HOMEBREW_MUSIC_FADE_FRAMES);
        // Starting at 1 makes this loop one frame short of the whole fade. The state must still be
        // fading then, and the single frame after it completes the stop and frees the samples.
        for (std::uint64_t f = 1; f < HOMEBREW_MUSIC_FADE_FRAMES; ++f) render_audio_frame(e);
        EXPECT_EQ(e.homebrew_music.state, StreamPlayerState::Fading);
        render_audio_frame(e);
        EXPECT_EQ(e.homebrew_music.state, StreamPlayerState::Stopped) << "stopped after 6,400 frames";
        EXPECT_TRUE(e.homebrew_music.samples.empty());
        return 0;
    });
}

TEST(SoundApi, ANegativeSlotTakesNoLock) {
    const auto sound = support::playable_sound_system(support::playable_sound_disc_files(), "sound-api-slot");
    ASSERT_NE(sound, nullptr);
    // This thread holds the lock while another makes the call. If the call wanted the lock, it
    // would wait until the time limit and the status would not be ready.
    std::unique_lock held{sound->api_lock};
    auto call = std::async(std::launch::async, [&] { set_sequence_slot(*sound, -1, true); });
    const auto status = call.wait_for(std::chrono::seconds(10));
    // The lock has to go before the test ends. A future from std::async waits for its thread when
    // destroyed, so a call still blocked on the lock would hang the test instead of failing it.
    held.unlock();
    EXPECT_EQ(status, std::future_status::ready);
}

TEST(SoundApi, AMusicCueLoadsItsBankAndStartsAPart) {
    const auto& files = support::playable_sound_disc_files();
    const auto sound = support::playable_sound_system(files, "sound-api-music");
    ASSERT_NE(sound, nullptr);
    // The count itself is the first number past the list, so this tries the border exactly.
    play_music(*sound, data::sound::MUSIC_CUE_COUNT);
    EXPECT_EQ(api_peek(*sound, [](SoundEngine& e) { return e.music_bank; }), nullptr) << "a cue past the list";
    play_music(*sound, 1);
    const bool playing = api_peek(*sound, [](SoundEngine& e) {
        EXPECT_NE(e.music_bank, nullptr);
        EXPECT_TRUE(e.music_controller.music_active);
        // The cue only loads the bank and marks the music active. The sequence starts while frames
        // are rendered, so some have to pass before a slot plays.
        for (int f = 0; f < 400; ++f) render_audio_frame(e);
        bool any = false;
        // Which slot the part uses is left open, so one playing slot is enough.
        for (const SequenceSlot& slot : e.slots) any = any || (slot.flags & SLOT_PLAYING) != 0;
        return any;
    });
    EXPECT_TRUE(playing);
    stop_music(*sound);
    EXPECT_FALSE(api_peek(*sound, [](SoundEngine& e) { return e.music_controller.music_active; }));
}

}  // namespace
}  // namespace ostwend::audio

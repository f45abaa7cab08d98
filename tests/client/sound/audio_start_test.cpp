/*
 * Starts the sound system from small disc images written to scratch directories and checks what
 * survives each kind of failure. Bad or missing sound data makes the start fail with an error,
 * while a missing output device still yields a working system that carries a warning. The client's
 * start-up wrapper turns both into log lines. The last test sends raw requests through the
 * dispatcher into a real engine and reads their effect from engine state.
 */
#include "client/sound/audio_start.hpp"

#include "platform/audio_device.hpp"
#include "support/iso_builder.hpp"
#include "support/log_capture.hpp"
#include "support/playable_sound_disc.hpp"
#include "support/scoped_env.hpp"
#include "support/sound_release.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace ostwend::client {
namespace {

// The file is always called sound.iso, so the name alone keeps images apart; use a new one
// whenever two images must exist side by side.
std::filesystem::path audio_start_image(const support::SoundDiscFiles& files, const std::string& name) {
    const auto path = support::scratch_dir(name) / "sound.iso";
    support::write_file(path.string(), support::sound_disc_iso(files).bytes);
    return path;
}

// Runs fn on the engine inside with_engine. The plain auto return type hands the result back by
// value, never as a reference into the engine. Callers also use it to clear state, not just to
// read it.
template <class Fn>
auto audio_start_peek(audio::SoundSystem& sound, Fn&& fn) {
    return sound.engine.with_engine([&](audio::SoundEngine& engine) { return fn(engine); });
}

TEST(AudioStart, BuildsTheSystemAndStartsTheDevice) {
    // SDL reads this variable when its audio subsystem starts, so it has to be set before the host
    // is used. The dummy driver opens a device without any hardware.
    const support::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    const auto& files = support::playable_sound_disc_files();
    const auto release = support::sound_release(files);
    const auto host = platform::make_sdl_audio_host();
    auto sound = start_audio_system(audio_start_image(files, "audio-start"), release.data(), *host);
    ASSERT_TRUE(sound.has_value()) << sound.error();
    ASSERT_NE(*sound, nullptr);
    EXPECT_TRUE((*sound)->output.has_value()) << (*sound)->output_failure;
    EXPECT_EQ(audio_output_warning(**sound), std::nullopt);
    EXPECT_EQ((*sound)->output_label, "headless");

    // The api takes over the system here and leaves the old pointer empty, so later checks must go
    // through api.system(). Kind 5 plays the music numbered in b, and a loaded music bank shows
    // that the request reached the engine.
    SoundSystemApi api{std::move(*sound)};
    const SoundRequest music{.kind = 5, .b = 1};
    dispatch_sound_requests(api, std::span{&music, 1});
    EXPECT_NE(audio_start_peek(api.system(), [](audio::SoundEngine& e) { return e.music_bank; }), nullptr);
}

TEST(AudioStart, FailsOnSoundDataThatDoesNotMatchItsPrograms) {
    // A copy, because the byte flipped below must not alter the shared fixture. The release is
    // made before the flip, so it still describes the intact archive and the image is the side
    // that disagrees.
    auto files = support::playable_sound_disc_files();
    const auto release = support::sound_release(files);
    files.sound_archive[files.sound_archive.size() / 2] ^= 1;
    const auto host = platform::make_sdl_audio_host();
    const auto sound = start_audio_system(audio_start_image(files, "audio-start-mismatch"), release.data(), *host);
    ASSERT_FALSE(sound.has_value());
    EXPECT_EQ(sound.error(), "format: Lathrim sound bank: SNDDATA identity mismatch");

    // Nothing writes none.iso, so the image itself cannot be opened; only the failure is checked,
    // not its text.
    const auto missing = start_audio_system(support::scratch_dir("audio-start-missing") / "none.iso", release.data(), *host);
    EXPECT_FALSE(missing.has_value());

    // The error keeps its kind: a file the disc lacks says so.
    const std::string cnf = "BOOT2 = cdrom0:\\QUIL_00.ELF;1\r\nVER = 1.00\r\n";
    // This image leaves out DATA/MATCHING.PRG. Its sound archive still has the flipped byte from
    // above, yet the error names the absent file, so a missing file is reported ahead of an
    // identity mismatch.
    const auto lacking = support::scratch_dir("audio-start-lacking") / "sound.iso";
    support::write_file(lacking.string(), support::IsoBuilder{}
                                              .label("LATHRIM_SOUND")
                                              .file("SYSTEM.CNF", {cnf.begin(), cnf.end()})
                                              .file("QUIL_00.ELF", files.main_executable)
                                              .file("QUIL_01.ELF", files.offline_executable)
                                              .file("DATA/GCMNF.PRG", files.offline_overlay)
                                              .file("DATA/SNDDATA.BIN", files.sound_archive)
                                              .file("VOICE/FOOD.BIN", files.food_voices)
                                              .build()
                                              .bytes);
    const auto without = start_audio_system(lacking, release.data(), *host);
    ASSERT_FALSE(without.has_value());
    EXPECT_EQ(without.error(), "not found: DATA/MATCHING.PRG");
}

TEST(AudioStart, KeepsTheSystemWithoutAnOutputDevice) {
    const support::ScopedEnv driver{"SDL_AUDIODRIVER", "no-such-driver"};
    const auto& files = support::playable_sound_disc_files();
    const auto release = support::sound_release(files);
    const auto host = platform::make_sdl_audio_host();
    const auto sound = start_audio_system(audio_start_image(files, "audio-start-no-device"), release.data(), *host);
    ASSERT_TRUE(sound.has_value()) << sound.error();
    // The start counts as a success although output is empty: the reason is kept in
    // output_failure, and the warning gives its own shorter wording.
    EXPECT_FALSE((*sound)->output.has_value());
    EXPECT_EQ((*sound)->output_failure, "No default audio output device");
    EXPECT_EQ(audio_output_warning(**sound), "no sound: no output device");
}

TEST(AudioStart, TheWindowedStartUpWarnsAndGoesOnWithoutSound) {
    const support::ScopedEnv driver{"SDL_AUDIODRIVER", "no-such-driver"};
    auto files = support::playable_sound_disc_files();
    const auto release = support::sound_release(files);
    const auto host = platform::make_sdl_audio_host();
    const auto image = audio_start_image(files, "audio-start-client");
    // The capture spans all three starts below but ends up with two lines, because the muted start
    // returns null without logging.
    support::LogCapture log{"ostwend_client"};
    EXPECT_EQ(start_client_sound(image, true, release.data(), *host), nullptr) << "muted";
    EXPECT_NE(start_client_sound(image, false, release.data(), *host), nullptr) << "kept without output";
    // The image written earlier keeps the intact bytes, so the changed archive needs a second
    // image. The release stays as it was, which produces the mismatch.
    files.sound_archive[100] ^= 1;
    EXPECT_EQ(start_client_sound(audio_start_image(files, "audio-start-client-bad"), false, release.data(), *host),
              nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning no sound: no output device",
                                                     "warning no sound: format: Lathrim sound bank: SNDDATA identity mismatch"}));
}

TEST(AudioStart, RequestFieldsBecomeTypedArguments) {
    SoundSystemApi api{support::playable_sound_system(support::playable_sound_disc_files(), "audio-start-requests")};
    // Field a is unsigned, so the signed marker -100 travels as its bit pattern, 0xFFFFFF9C.
    const auto marker = std::bit_cast<std::uint32_t>(std::int32_t{-100});
    // A food voice is queued only with the right marker and a valid index. Cut to 32 bits, (1 <<
    // 32) + 2 would become 2, the index the first row accepts, so its refusal shows that the full
    // 64-bit value is checked.
    const struct {
        const char* name;
        SoundRequest request;
        bool queued;
    } voices[] = {
        {"food index 2", {.kind = 7, .a = marker, .b = 2}, true},
        {"an index past 32 bits", {.kind = 7, .a = marker, .b = (1ll << 32) + 2}, false},
        {"a negative index", {.kind = 7, .a = marker, .b = -1}, false},
        {"another marker", {.kind = 7, .a = 5, .b = 2}, false},
    };
    for (const auto& c : voices) {
        SCOPED_TRACE(c.name);
        dispatch_sound_requests(api, std::span{&c.request, 1});
        EXPECT_EQ(audio_start_peek(api.system(), [](audio::SoundEngine& e) {
                      // Reading the flag also resets it; otherwise the first row's true would
                      // carry over into the rows that must queue nothing.
                      return std::exchange(e.music_controller.queue_changed, false);
                  }),
                  c.queued);
    }

    // Kind 2 takes its effect number from a and kind 0 from effect. The last two rows must leave
    // no message: a negative effect, and a kind 13 slot with all bits set.
    const SoundRequest effects[] = {
        {.kind = 2, .a = static_cast<std::uint32_t>(support::PLAYABLE_SYSTEM_EFFECT)},
        {.kind = 0, .effect = support::PLAYABLE_SYSTEM_EFFECT},
        {.kind = 0, .effect = -1},
        {.kind = 13, .a = 0xFFFFFFFF},
    };
    for (const SoundRequest& r : effects) {
        SCOPED_TRACE(r.kind);
        dispatch_sound_requests(api, std::span{&r, 1});
        const auto bytes = audio_start_peek(api.system(), [](audio::SoundEngine& e) {
            // Takes the messages out of the engine, so each row sees only the bytes its own
            // request produced.
            return std::exchange(e.pending_messages, {});
        });
        EXPECT_EQ(bytes.empty(), r.effect < 0 || r.kind == 13);
    }
}

}  // namespace
}  // namespace ostwend::client

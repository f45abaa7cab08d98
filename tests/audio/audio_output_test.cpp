/*
 * Tests audio output from sample conversion up to a stream running on SDL. Conversion results are
 * compared with values computed directly from the 48 kHz ramp, so the expectations share no
 * running state with the fill routines. A scripted host then stands in for the device to force
 * each start failure and to call the stream's callbacks by hand. The last two tests start real SDL
 * drivers, chosen through environment variables that have to be set before the output starts; the
 * disk test also needs ffmpeg on the path.
 */
#include "audio/audio_output.hpp"

#include "platform/audio_device.hpp"
#include "support/audio_renderers.hpp"
#include "support/iso_builder.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/test_paths.hpp"

#include <SDL.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ostwend::audio {
namespace {

using platform::AudioConfig;
using platform::AudioSampleFormat;

// The device value of output frame k on one side, worked out in closed form from the 48 kHz ramp.
float expected_channel(std::uint64_t k, std::uint32_t rate, bool right) {
    const auto side = [right](RenderedFrame f) { return right ? f.second : f.first; };
    // At 48 kHz output frame k is source frame k, so nothing is interpolated.
    if (rate == 48'000) return static_cast<float>(side(support::ramp_frame(k))) * (1.0f / 32768.0f);
    // The position comes from k alone, so no rounding error builds up over the stream. At 96 kHz,
    // k = 3 gives 144,000 / 96,000 = 1 with remainder 48,000, so t is 0.5: halfway between source
    // frames 1 and 2.
    const std::uint64_t before = k * 48'000 / rate;  // the source frame at or before the output instant
    const double t = static_cast<double>(k * 48'000 % rate) / rate;
    const double a = side(support::ramp_frame(before));
    const double b = side(support::ramp_frame(before + 1));
    // The value is worked out in double and narrowed once. The tests demand exact equality, so
    // changing the order or precision here can break them in the last bit.
    return static_cast<float>((a + (b - a) * t) * (1.0 / 32768.0));
}

// Truncates toward zero, then clamps: -1.5 steps become -1, and a full-scale 1.0, which scales to
// 32768, is held at 32767.
std::int16_t expected_i16(float v) {
    return static_cast<std::int16_t>(std::clamp(std::trunc(v * 32768.0f), -32768.0f, 32767.0f));
}

enum class FillFormat { F32, I16, U16 };

// The expected device sample for frame k, channel c of a device with `channels` channels, as its bits.
std::uint32_t expected_sample(FillFormat format, std::uint64_t k, std::uint32_t rate, std::uint16_t channels,
                              std::uint16_t c) {
    // Stays empty for channels past the second on a wider device, which must be silent.
    std::optional<float> v;
    // Mono takes the mean of both sides, not just the left one.
    if (channels == 1) v = (expected_channel(k, rate, false) + expected_channel(k, rate, true)) * 0.5f;
    else if (c < 2) v = expected_channel(k, rate, c == 1);
    switch (format) {
    case FillFormat::F32: return std::bit_cast<std::uint32_t>(v.value_or(0.0f));
    // Going through uint16_t keeps a negative sample to 16 bits: -1 is 0xFFFF, not 0xFFFFFFFF.
    // fill_as_bits does the same to what it reads back.
    case FillFormat::I16: return static_cast<std::uint16_t>(v ? expected_i16(*v) : 0);
    // Flipping the top bit moves the signed range to the unsigned one: silence 0 becomes 0x8000
    // and -1 becomes 0x7FFF.
    case FillFormat::U16: return static_cast<std::uint16_t>(v ? expected_i16(*v) : 0) ^ 0x8000u;
    }
    return 0;
}

// Fills one buffer of `samples` samples and returns them as bits.
std::vector<std::uint32_t> fill_as_bits(FillFormat format, std::size_t samples, std::uint16_t channels,
                                        ResampleState& state, FrameRenderer& renderer) {
    std::vector<std::uint32_t> bits(samples);
    // Garbage first: the routines must write every sample, silence included.
    switch (format) {
    case FillFormat::F32: {
        std::vector<float> buffer(samples, 9.0f);
        fill_output_f32(buffer, channels, state, renderer);
        // Bits are stricter than a float comparison, which would take 0.0 and -0.0 as equal.
        std::transform(buffer.begin(), buffer.end(), bits.begin(), [](float v) { return std::bit_cast<std::uint32_t>(v); });
        break;
    }
    case FillFormat::I16: {
        std::vector<std::int16_t> buffer(samples, 99);
        fill_output_i16(buffer, channels, state, renderer);
        std::transform(buffer.begin(), buffer.end(), bits.begin(), [](std::int16_t v) { return static_cast<std::uint16_t>(v); });
        break;
    }
    case FillFormat::U16: {
        std::vector<std::uint16_t> buffer(samples, 99);
        fill_output_u16(buffer, channels, state, renderer);
        std::copy(buffer.begin(), buffer.end(), bits.begin());
        break;
    }
    }
    return bits;
}

TEST(AudioOutput, FillRoutinesConvertSpreadAndResample) {
    const FillFormat formats[] = {FillFormat::F32, FillFormat::I16, FillFormat::U16};
    const std::uint32_t rates[] = {48'000, 44'100, 96'000};
    const std::uint16_t layouts[] = {1, 2, 6};
    for (const FillFormat format : formats) {
        for (const std::uint32_t rate : rates) {
            for (const std::uint16_t channels : layouts) {
                SCOPED_TRACE(fmt::format("format {} at {} Hz, {} channels", static_cast<int>(format), rate, channels));
                support::RampRenderer renderer;
                // Each combination starts with a fresh renderer and state, so k can start from
                // zero as well.
                ResampleState state{.device_rate = rate};
                // Two buffers, so the interpolation carries over; the second ends in a partial frame.
                const std::size_t frames[] = {301, 517};
                // Runs on through both buffers. Resetting it for the second would expect the ramp
                // to start over and miss what the carried state is there to prove.
                std::uint64_t k = 0;
                for (std::size_t b = 0; b < 2; ++b) {
                    // One sample short of a whole frame: none for mono, one for stereo, five for
                    // six channels, where the second buffer has 517 * 6 + 5 = 3107 samples.
                    const std::size_t partial = b == 1 ? channels - 1u : 0u;
                    const auto bits = fill_as_bits(format, frames[b] * channels + partial, channels, state, renderer);
                    for (std::size_t f = 0; f < frames[b]; ++f, ++k)
                        for (std::uint16_t c = 0; c < channels; ++c)
                            ASSERT_EQ(bits[f * channels + c], expected_sample(format, k, rate, channels, c))
                                << "frame " << k << " channel " << c;
                    // Unsigned silence is the midpoint 0x8000; a zero there would be the lowest
                    // level.
                    const std::uint32_t silence = format == FillFormat::U16 ? 0x8000u : 0u;
                    for (std::size_t s = frames[b] * channels; s < bits.size(); ++s)
                        ASSERT_EQ(bits[s], silence) << "the partial frame stays silent";
                }
            }
        }
    }
}

TEST(AudioOutput, ResamplingAdvancesTheSynthesizerAtItsOwnRate) {
    support::RampRenderer renderer;
    ResampleState state{.device_rate = 44'100};
    std::vector<float> second(44'100 * 2);
    fill_output_f32(second, 2, state, renderer);
    // One second out takes exactly one second in. The last output frame, 44,099, falls at about
    // 47,998.9, so it needs source frames 47,998 and 47,999, and the count ends at 48,000.
    EXPECT_EQ(renderer.rendered(), 48'000u);
    EXPECT_EQ(second[0], 0.0f);
    EXPECT_EQ(second[1], static_cast<float>(support::ramp_frame(0).second) / 32768.0f);

    // At 48 kHz a 16-bit device gets the rendered samples back unchanged, and no interpolation state is used.
    support::RampRenderer exact;
    ResampleState direct{};
    std::vector<std::int16_t> samples(2 * 1000);
    fill_output_i16(samples, 2, direct, exact);
    for (std::uint64_t f = 0; f < 1000; ++f) {
        ASSERT_EQ(samples[2 * f], support::ramp_frame(f).first);
        ASSERT_EQ(samples[2 * f + 1], support::ramp_frame(f).second);
    }
    EXPECT_FALSE(direct.primed);
}

// A host of scripted answers for the failure paths; its stream runs the data callback when told.
struct FakeAudioScript {
    // The defaults describe a device that starts without trouble, so a test sets only the fields
    // it wants to differ.
    bool has_device = true;
    std::expected<AudioConfig, std::string> config = AudioConfig{48'000, 2, platform::native_s16_format()};
    std::optional<std::string> build_error;
    std::optional<AudioConfig> runs_at;  // what the stream really runs at, when it differs
    std::optional<std::string> play_error;
    // Filled in when the stream is built; a test calls them to play the part of the audio thread.
    // They are empty before that.
    platform::AudioDataCallback data;
    platform::AudioErrorCallback error;
};

// Refers to the script instead of copying it, as the device and host do, so the script must
// outlive all three.
class FakeAudioStream final : public platform::AudioOutputStream {
public:
    FakeAudioStream(FakeAudioScript& script, AudioConfig config) : script_(script), config_(config) {}
    AudioConfig config() const override { return config_; }
    std::expected<void, std::string> play() override {
        // Read when play is called, so a build that succeeded can still be followed by a failing
        // start.
        if (script_.play_error) return std::unexpected(*script_.play_error);
        return {};
    }
    bool handle_event(const SDL_Event&) override { return false; }

private:
    FakeAudioScript& script_;
    AudioConfig config_;
};

class FakeAudioDevice final : public platform::AudioOutputDevice {
public:
    explicit FakeAudioDevice(FakeAudioScript& script) : script_(script) {}
    std::expected<AudioConfig, std::string> default_output_config() override { return script_.config; }
    std::expected<std::unique_ptr<platform::AudioOutputStream>, std::string> build_output_stream(
        const AudioConfig& config, platform::AudioDataCallback data, platform::AudioErrorCallback error) override {
        // A failed build returns before the callbacks are stored, leaving the script's copies
        // empty.
        if (script_.build_error) return std::unexpected(*script_.build_error);
        script_.data = std::move(data);
        script_.error = std::move(error);
        // Without runs_at the stream reports the configuration it was asked for; with it, the two
        // differ and the caller has to notice.
        return std::make_unique<FakeAudioStream>(script_, script_.runs_at.value_or(config));
    }

private:
    FakeAudioScript& script_;
};

class FakeAudioHost final : public platform::AudioHost {
public:
    explicit FakeAudioHost(FakeAudioScript& script) : script_(script) {}
    std::unique_ptr<platform::AudioOutputDevice> default_output_device() override {
        // A null device is how this host reports that there is none.
        if (!script_.has_device) return nullptr;
        return std::make_unique<FakeAudioDevice>(script_);
    }

private:
    FakeAudioScript& script_;
};

// Every call begins a new ramp at frame 0. The casts to RampRenderer in the tests rely on the
// renderer having been made here.
std::shared_ptr<SharedFrameRenderer> shared_ramp() {
    return std::make_shared<SharedFrameRenderer>(std::make_unique<support::RampRenderer>());
}

TEST(AudioOutput, StartFailuresGiveTheirTexts) {
    // The first seven cases fail on the device or its default configuration. The last three get
    // past that with the default script and fail while building, on the format the built stream
    // reports, and on play.
    const struct {
        const char* name;
        FakeAudioScript script;
        std::string text;
    } cases[] = {
        {"no device", {.has_device = false}, "No default audio output device"},
        {"query fails", {.config = std::unexpected(std::string{"Device does not support output"})},
         "Cannot query audio output: Device does not support output"},
        {"no channels", {.config = AudioConfig{48'000, 0, platform::native_s16_format()}},
         "Audio device returned an empty stream format"},
        {"no rate", {.config = AudioConfig{0, 2, platform::native_f32_format()}},
         "Audio device returned an empty stream format"},
        {"32-bit integers", {.config = AudioConfig{48'000, 2, AudioSampleFormat::S32Lsb}},
         "Unsupported audio device sample format: S32LSB"},
        {"floats of the other byte order", {.config = AudioConfig{48'000, 2, AudioSampleFormat::F32Msb}},
         "Unsupported audio device sample format: F32MSB"},
        {"unknown", {.config = AudioConfig{48'000, 2, AudioSampleFormat::Unknown}},
         "Unsupported audio device sample format: unknown"},
        {"build fails", {.build_error = "no such device"}, "Cannot build audio output: no such device"},
        {"runs at a format it cannot fill", {.runs_at = AudioConfig{48'000, 2, AudioSampleFormat::U8}},
         "Cannot build audio output: Unsupported audio device sample format: U8"},
        {"start fails", {.play_error = "the audio device stopped"},
         "Cannot start audio output: the audio device stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, while the fakes need a script they can write callbacks into, so each
        // case works on its own copy.
        FakeAudioScript script = c.script;
        FakeAudioHost host{script};
        const auto output = start_audio_output(shared_ramp(), host);
        ASSERT_FALSE(output.has_value());
        EXPECT_EQ(output.error(), c.text);
    }
}

TEST(AudioOutput, TheCallbackFillsWhatTheStreamRunsAtAndErrorsAreLogged) {
    // The query offers 48 kHz stereo floats but the stream runs at 96 kHz with six unsigned 16-bit
    // channels. The reported values and the filled samples must follow the stream.
    FakeAudioScript script{.config = AudioConfig{48'000, 2, platform::native_f32_format()},
                           .runs_at = AudioConfig{96'000, 6, platform::native_u16_format()}};
    FakeAudioHost host{script};
    const auto shared = shared_ramp();
    auto output = start_audio_output(shared, host);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->sample_rate, 96'000u);
    EXPECT_EQ(output->channels, 6u);

    // SDL counts bytes: 4 frames of 6 channels and one odd byte.
    std::vector<std::uint16_t> buffer(4 * 6 + 1, 0);
    // The 49 bytes hold 24 whole samples; the 25th element of the buffer gives the odd byte room.
    script.data(std::span<std::byte>{reinterpret_cast<std::byte*>(buffer.data()), 4 * 6 * 2 + 1});
    for (std::uint64_t f = 0; f < 4; ++f)
        for (std::uint16_t c = 0; c < 6; ++c)
            ASSERT_EQ(buffer[f * 6 + c], expected_sample(FillFormat::U16, f, 96'000, 6, c));
    // Output frame 3 lies halfway between source frames 1 and 2, so frames 0 to 2 are needed and
    // no more.
    shared->with_renderer([](FrameRenderer& r) { EXPECT_EQ(static_cast<support::RampRenderer&>(r).rendered(), 3u); });

    support::LogCapture log{AUDIO_OUTPUT_LOG_TARGET};
    script.error("device lost");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error Audio output stream failed error=device lost"});
}

// Valid only for a renderer from shared_ramp, because the downcast is unchecked.
std::uint64_t rendered_frames(SharedFrameRenderer& shared) {
    return shared.with_renderer([](FrameRenderer& r) { return static_cast<support::RampRenderer&>(r).rendered(); });
}

TEST(AudioOutput, DiskDriverWritesTheRenderedStream) {
    const auto dir = support::scratch_dir("audio-output-disk");
    const auto raw = (dir / "output.raw").string();
    // SDL reads these variables when it opens the driver and device, so they are set before the
    // output starts and stay set while it runs.
    support::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    support::ScopedEnv file{"SDL_DISKAUDIOFILE", raw};
    // With no delay between writes the disk driver need not keep to real time, so a second of
    // sound can take far less than a second.
    support::ScopedEnv delay{"SDL_DISKAUDIODELAY", "0"};
    const auto shared = shared_ramp();
    std::uint64_t frames = 0;
    {
        // The inner block ends the output's life before the frames are counted. A stream still
        // running could render more between the count and the reading of the file.
        auto output = start_audio_output(shared);
        ASSERT_TRUE(output.has_value()) << output.error();
        ASSERT_EQ(output->sample_rate, 48'000u);
        ASSERT_EQ(output->channels, 2u);
        // The time limit turns a stalled stream into a failed frame count below instead of an
        // endless wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (rendered_frames(*shared) < 48'000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    frames = rendered_frames(*shared);
    ASSERT_GE(frames, 48'000u);

    const auto decoded = (dir / "decoded.raw").string();
    // Input and output use the same sample format, rate and channel count, so the decoded samples
    // can be compared one for one with the ramp.
    ASSERT_EQ(support::run_command(fmt::format("ffmpeg -v error -y -f s16le -ar 48000 -ac 2 -i '{}' -f s16le '{}'",
                                               raw, decoded)),
              0);
    const auto bytes = support::read_file(decoded);
    // A stereo frame is four bytes, left then right, low byte first: 0x34 followed by 0x12 is
    // 0x1234.
    const auto file_frame = [&bytes](std::uint64_t i) {
        return RenderedFrame{static_cast<std::int16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8),
                             static_cast<std::int16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8)};
    };
    // SDL writes silence while the device is paused, from opening until the stream plays: a busy machine can
    // get whole buffers of it in first. The ramp's first frame is not silent, so the stream starts right after.
    std::uint64_t start = 0;
    while (4 * start + 4 <= bytes.size() && file_frame(start) == RenderedFrame{0, 0}) ++start;
    // Leading silence plus rendered frames must account for the whole file: 1,024 silent and
    // 50,000 rendered frames make 204,096 bytes. A lost or repeated buffer would change the size.
    ASSERT_EQ(bytes.size(), (start + frames) * 4) << "every rendered frame reached the device, once";
    for (std::uint64_t f = 0; f < frames; ++f)
        ASSERT_EQ(file_frame(start + f), support::ramp_frame(f)) << "frame " << f;
}

TEST(AudioOutput, ARemovedDeviceIsLoggedAsAStreamError) {
    support::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    // Started before the log capture, so the expected lines cover only the removal.
    auto output = start_audio_output(shared_ramp());
    ASSERT_TRUE(output.has_value()) << output.error();
    support::LogCapture log{AUDIO_OUTPUT_LOG_TARGET};
    int handled = 0;
    // The stream's device id is SDL's own; only the event naming it (as an output) concerns the stream.
    for (Uint32 which = 0; which < 16; ++which) {
        // Both directions are sent for every id, 32 events in all. An output that ignored the
        // capture flag would claim two of them.
        for (const Uint8 capture : {Uint8{1}, Uint8{0}}) {
            SDL_Event event{};
            event.type = SDL_AUDIODEVICEREMOVED;
            event.adevice.which = which;
            event.adevice.iscapture = capture;
            // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it,
            // which would leave the count below meaningless.
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) handled += output->handle_event(event) ? 1 : 0;
    // Exactly one claim shows that the stream knows its own id and leaves other devices' events
    // alone.
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error Audio output stream failed error=the audio output device was removed"});
}

}  // namespace
}  // namespace ostwend::audio

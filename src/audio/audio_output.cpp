/*
 * Turns a renderer's 48 kHz stereo frames into the samples an audio device plays, and starts the
 * stream that asks for them. On each device callback fill_device_buffer locks the renderer and
 * picks the fill for the stream's sample type; fill_output_buffer then counts the source frames
 * the buffer needs and makes the output frames one by one. ResampleState carries the position and
 * the two neighbouring source frames from one buffer to the next, so that buffers join without a
 * jump. start_audio_output must complete the record it shares with the callback before it calls
 * play.
 */
#include "audio/audio_output.hpp"

#include "platform/audio_device.hpp"
#include "platform/logging.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace ostwend::audio {

namespace {

constexpr std::uint32_t OUTPUT_SYNTH_RATE = 48'000;
// Maps 16-bit samples onto -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
constexpr float OUTPUT_SAMPLE_SCALE = 1.0f / 32768.0f;

struct OutputChannels {
    float left;
    float right;
};

// The 48 kHz frames one device buffer takes, rendered a run at a time as they are read.
class FrameRuns {
public:
    // The count must equal the number of next() calls that follow. With too many, rendered frames
    // would be lost together with this object; with too few, next() would return entries that no
    // render had refreshed.
    FrameRuns(FrameRenderer& renderer, std::uint64_t frames) : renderer_(renderer), left_(frames) {}
    RenderedFrame next() {
        // Refills once the run is used up, with 512 frames or what is left: 1,100 frames come as
        // runs of 512, 512 and 76.
        if (next_ == count_) {
            count_ = static_cast<std::size_t>(std::min<std::uint64_t>(left_, run_.size()));
            renderer_.render_audio_frames(std::span(run_).first(count_));
            left_ -= count_;
            next_ = 0;
        }
        return run_[next_++];
    }

private:
    FrameRenderer& renderer_;
    std::uint64_t left_;
    std::array<RenderedFrame, 512> run_;
    std::size_t next_ = 0;
    std::size_t count_ = 0;
};

// How many 48 kHz frames the next `frames` output frames read.
std::uint64_t frames_read(const ResampleState& state, std::size_t frames) {
    if (state.device_rate == OUTPUT_SYNTH_RATE) return frames;
    std::uint64_t read = 0;
    // Steps copies of the state just as next_output_channels steps the real one; the two must stay
    // alike, as FrameRuns renders what is counted here. From a fresh state at 44,100 Hz, 3 output
    // frames read 2, 1 and 1 source frames, 4 in all.
    std::uint64_t phase = state.phase;
    bool primed = state.primed;
    for (std::size_t f = 0; f < frames; ++f) {
        if (!primed) {
            read += 2;
            primed = true;
        }
        while (phase >= state.device_rate) {
            ++read;
            phase -= state.device_rate;
        }
        phase += OUTPUT_SYNTH_RATE;
    }
    return read;
}

// The next output frame's two channel values, reading as many 48 kHz frames as its instant needs.
OutputChannels next_output_channels(ResampleState& state, FrameRuns& runs) {
    // Equal rates pass frames through one for one and leave the phase and the neighbours
    // untouched.
    if (state.device_rate == OUTPUT_SYNTH_RATE) {
        const RenderedFrame f = runs.next();
        return {static_cast<float>(f.first) * OUTPUT_SAMPLE_SCALE, static_cast<float>(f.second) * OUTPUT_SAMPLE_SCALE};
    }
    // Interpolation needs a source frame on both sides, so the first output frame of a stream
    // reads two.
    if (!state.primed) {
        state.previous = runs.next();
        state.next = runs.next();
        state.primed = true;
    }
    // Moves the neighbours on until the phase lies between them. At 24,000 Hz each later output
    // frame finds a phase of 48,000 and steps twice; at 96,000 Hz the phase runs 0, 48,000,
    // 96,000, so it steps on every second frame.
    while (state.phase >= state.device_rate) {
        state.previous = state.next;
        state.next = runs.next();
        state.phase -= state.device_rate;
    }
    // The loop has brought the phase below the device rate, so t stays under 1: a phase of 3,900
    // at 44,100 Hz gives about 0.088.
    const double t = static_cast<double>(state.phase) / static_cast<double>(state.device_rate);
    const auto lerp = [t](std::int16_t a, std::int16_t b) {
        return static_cast<float>((a + (static_cast<double>(b) - a) * t) * (1.0 / 32768.0));
    };
    state.phase += OUTPUT_SYNTH_RATE;
    return {lerp(state.previous.first, state.next.first), lerp(state.previous.second, state.next.second)};
}

std::int16_t output_to_i16(float v) {
    return static_cast<std::int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f));
}

template <class Sample, class Convert>
void fill_output_buffer(std::span<Sample> buffer, std::uint16_t channels, ResampleState& state, FrameRenderer& renderer,
                 Sample silence, Convert convert) {
    // Silence goes in first, so what is not overwritten stays quiet: the whole buffer when
    // channels or rate is 0, channels past the second, and a partial last frame. Ten samples at 3
    // channels make 3 frames and leave one sample over.
    std::fill(buffer.begin(), buffer.end(), silence);
    if (channels == 0 || state.device_rate == 0) return;
    const std::size_t frames = buffer.size() / channels;
    FrameRuns runs{renderer, frames_read(state, frames)};
    Sample* out = buffer.data();
    for (std::size_t f = 0; f < frames; ++f, out += channels) {
        const OutputChannels v = next_output_channels(state, runs);
        // A mono device gets the mean of both sides, which stays in range where their sum might
        // not.
        if (channels == 1) {
            out[0] = convert((v.left + v.right) * 0.5f);
        } else {
            out[0] = convert(v.left);
            out[1] = convert(v.right);
        }
    }
}

enum class OutputFill : std::uint8_t { F32, I16, U16 };

std::optional<OutputFill> output_fill_for(platform::AudioSampleFormat format) {
    if (format == platform::native_f32_format()) return OutputFill::F32;
    if (format == platform::native_s16_format()) return OutputFill::I16;
    if (format == platform::native_u16_format()) return OutputFill::U16;
    return std::nullopt;
}

// The data callback's own record; the fill fields are set before the stream plays and read only by it.
struct OutputCapture {
    std::shared_ptr<SharedFrameRenderer> renderer;
    std::uint16_t channels = 0;
    OutputFill fill = OutputFill::I16;
    ResampleState state;
};

template <class Sample>
std::span<Sample> output_samples(std::span<std::byte> bytes) {
    // SDL hands buffers aligned for any sample type; a byte count that is not whole samples drops the tail.
    return {reinterpret_cast<Sample*>(bytes.data()), bytes.size() / sizeof(Sample)};
}

// Holds the renderer's mutex for the whole buffer, so another thread's change to the renderer
// lands between two buffers and that thread may wait for a full fill.
void fill_device_buffer(OutputCapture& capture, std::span<std::byte> bytes) noexcept {
    capture.renderer->with_renderer([&](FrameRenderer& renderer) {
        switch (capture.fill) {
        case OutputFill::F32:
            fill_output_f32(output_samples<float>(bytes), capture.channels, capture.state, renderer);
            break;
        case OutputFill::I16:
            fill_output_i16(output_samples<std::int16_t>(bytes), capture.channels, capture.state, renderer);
            break;
        case OutputFill::U16:
            fill_output_u16(output_samples<std::uint16_t>(bytes), capture.channels, capture.state, renderer);
            break;
        }
    });
}

void log_stream_error(std::string_view error) {
    platform::Logger(AUDIO_OUTPUT_LOG_TARGET).error("Audio output stream failed error={}", error);
}

// The fill routine of a configuration, or the text that refuses it.
std::expected<OutputFill, std::string> check_output_config(const platform::AudioConfig& config) {
    if (config.sample_rate == 0 || config.channels == 0)
        return std::unexpected(std::string{"Audio device returned an empty stream format"});
    const auto fill = output_fill_for(config.format);
    if (!fill)
        return std::unexpected(fmt::format("Unsupported audio device sample format: {}",
                                           platform::audio_sample_format_name(config.format)));
    return *fill;
}

}  // namespace

void fill_output_f32(std::span<float> buffer, std::uint16_t channels, ResampleState& state, FrameRenderer& renderer) {
    fill_output_buffer(buffer, channels, state, renderer, 0.0f, [](float v) { return v; });
}

void fill_output_i16(std::span<std::int16_t> buffer, std::uint16_t channels, ResampleState& state,
                     FrameRenderer& renderer) {
    fill_output_buffer(buffer, channels, state, renderer, std::int16_t{0}, output_to_i16);
}

void fill_output_u16(std::span<std::uint16_t> buffer, std::uint16_t channels, ResampleState& state,
                     FrameRenderer& renderer) {
    // Unsigned samples have their silence at 0x8000, and flipping the top bit of the signed value
    // gives that form: -32768 becomes 0, 0 becomes 0x8000 and 32767 becomes 0xFFFF.
    fill_output_buffer(buffer, channels, state, renderer, std::uint16_t{0x8000}, [](float v) {
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(output_to_i16(v)) ^ 0x8000u);
    });
}

// These are defined here because deleting the stream through its unique_ptr needs the complete
// type, which the header only declares.
AudioOutput::AudioOutput() = default;
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&&) noexcept = default;
AudioOutput::~AudioOutput() = default;

// An output without a stream, such as a default-constructed or moved-from one, answers false.
bool AudioOutput::handle_event(const SDL_Event& event) { return stream && stream->handle_event(event); }

std::expected<AudioOutput, std::string> start_audio_output(std::shared_ptr<SharedFrameRenderer> renderer,
                                                           platform::AudioHost& host) {
    const auto device = host.default_output_device();
    if (!device) return std::unexpected(std::string{"No default audio output device"});
    const auto config = device->default_output_config();
    if (!config) return std::unexpected("Cannot query audio output: " + config.error());
    const auto fill = check_output_config(*config);
    if (!fill) return std::unexpected(fill.error());

    // The callback holds its own reference, so the record lives as long as the callback does and
    // can still be completed after the stream is built.
    auto capture = std::make_shared<OutputCapture>();
    capture->renderer = std::move(renderer);
    auto stream = device->build_output_stream(
        *config, [capture](std::span<std::byte> bytes) noexcept { fill_device_buffer(*capture, bytes); },
        log_stream_error);
    if (!stream) return std::unexpected("Cannot build audio output: " + stream.error());
    // The platform may run the device at another configuration than its default; the stream fills what it runs.
    const platform::AudioConfig actual = (*stream)->config();
    const auto actual_fill = check_output_config(actual);
    if (!actual_fill) return std::unexpected("Cannot build audio output: " + actual_fill.error());
    capture->channels = actual.channels;
    capture->fill = *actual_fill;
    capture->state.device_rate = actual.sample_rate;
    // Comes after the capture's fields are set, because they are written without a lock and the
    // callback may read them on another thread once the stream plays.
    if (const auto played = (*stream)->play(); !played)
        return std::unexpected("Cannot start audio output: " + played.error());

    AudioOutput output;
    output.stream = std::move(*stream);
    output.sample_rate = actual.sample_rate;
    output.channels = actual.channels;
    return output;
}

std::expected<AudioOutput, std::string> start_audio_output(std::shared_ptr<SharedFrameRenderer> renderer) {
    const auto host = platform::make_sdl_audio_host();
    return start_audio_output(std::move(renderer), *host);
}

}  // namespace ostwend::audio

#pragma once

// The output stream: the synthesizer's 48 kHz stereo frames go to the default audio device in the device's own
// rate, channel layout and sample type, resampled by linear interpolation where the rate differs.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

union SDL_Event;

namespace ostwend::platform {
class AudioHost;
class AudioOutputStream;
}  // namespace ostwend::platform

namespace ostwend::audio {

using RenderedFrame = std::pair<std::int16_t, std::int16_t>;  // left, right

/// What the output pulls frames from: each call renders one 48 kHz stereo frame and advances by one, or a run of
/// them, which is the same frames in the same order.
class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    virtual RenderedFrame render_audio_frame() noexcept = 0;
    virtual void render_audio_frames(std::span<RenderedFrame> frames) noexcept {
        for (RenderedFrame& frame : frames) frame = render_audio_frame();
    }
};

/// The renderer the main thread and the output thread share behind one mutex.
class SharedFrameRenderer {
public:
    explicit SharedFrameRenderer(std::unique_ptr<FrameRenderer> renderer) : renderer_(std::move(renderer)) {}
    /// Runs fn with the renderer under the mutex and returns its result.
    template <class Fn>
    decltype(auto) with_renderer(Fn&& fn) {
        const std::lock_guard lock{mutex_};
        return std::forward<Fn>(fn)(*renderer_);
    }

private:
    std::mutex mutex_;
    std::unique_ptr<FrameRenderer> renderer_;  // guarded by mutex_
};

/// The interpolation state between the 48 kHz frames and a device at another rate; one per stream.
struct ResampleState {
    std::uint64_t phase = 0;  // in 1/48,000ths of a device frame period
    std::uint32_t device_rate = 48'000;
    bool primed = false;
    RenderedFrame previous{};
    RenderedFrame next{};
};

/// Fills a device buffer of interleaved samples (a trailing partial frame stays silent) from the renderer.
void fill_output_f32(std::span<float> buffer, std::uint16_t channels, ResampleState& state, FrameRenderer& renderer);
void fill_output_i16(std::span<std::int16_t> buffer, std::uint16_t channels, ResampleState& state,
                     FrameRenderer& renderer);
void fill_output_u16(std::span<std::uint16_t> buffer, std::uint16_t channels, ResampleState& state,
                     FrameRenderer& renderer);

/// A running output stream; dropping it stops the device and its callback.
struct AudioOutput {
    std::unique_ptr<platform::AudioOutputStream> stream;
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;

    AudioOutput();
    AudioOutput(AudioOutput&&) noexcept;
    AudioOutput& operator=(AudioOutput&&) noexcept;
    ~AudioOutput();
    /// Hands an event of the window's loop to the stream; a removed device is logged as a stream error.
    bool handle_event(const SDL_Event& event);
};

inline constexpr const char* AUDIO_OUTPUT_LOG_TARGET = "ostwend_audio::output";

/// The started stream of the host's default output device, or the failure's text ("No default audio output
/// device", "Cannot query audio output: ...", "Audio device returned an empty stream format", "Unsupported audio
/// device sample format: ...", "Cannot build audio output: ...", "Cannot start audio output: ...").
std::expected<AudioOutput, std::string> start_audio_output(std::shared_ptr<SharedFrameRenderer> renderer,
                                                           platform::AudioHost& host);

/// As above on SDL's default output device.
std::expected<AudioOutput, std::string> start_audio_output(std::shared_ptr<SharedFrameRenderer> renderer);

}  // namespace ostwend::audio

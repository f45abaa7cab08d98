#pragma once

// Our audio device layer over SDL2: the default output device, its default configuration, and an output
// stream whose data callback runs on SDL's audio thread. SDL2 reports no stream errors by callback; the event
// loop hands each SDL event to the stream, which reports the removal of its device through the error callback.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

union SDL_Event;

namespace ostwend::platform {

/// The device's sample formats, by width, kind and byte order (LSB little-endian, MSB big-endian).
enum class AudioSampleFormat : std::uint8_t {
    U8, S8, S16Lsb, S16Msb, U16Lsb, U16Msb, S32Lsb, S32Msb, F32Lsb, F32Msb, Unknown,
};

/// The layer's name of a format ("S16LSB", "F32MSB", ...; "unknown" for one SDL adds later).
std::string_view audio_sample_format_name(AudioSampleFormat format);
/// The host-order forms of the three formats the output can fill.
AudioSampleFormat native_s16_format();
AudioSampleFormat native_u16_format();
AudioSampleFormat native_f32_format();

struct AudioConfig {
    std::uint32_t sample_rate = 0;  // frames per second
    std::uint16_t channels = 0;
    AudioSampleFormat format = AudioSampleFormat::Unknown;
    friend bool operator==(const AudioConfig&, const AudioConfig&) = default;
};

/// Fills one device buffer; runs on the stream's thread and must neither block for long nor allocate.
using AudioDataCallback = std::function<void(std::span<std::byte> buffer)>;
/// Told of a stream error after the stream started.
using AudioErrorCallback = std::function<void(std::string_view error)>;

class AudioOutputStream {
public:
    virtual ~AudioOutputStream() = default;
    /// The configuration the stream really runs at.
    virtual AudioConfig config() const = 0;
    /// Starts the data callback; the platform's error text on failure.
    virtual std::expected<void, std::string> play() = 0;
    /// Takes an event of the window's loop; true when it concerned this stream (its device went away).
    virtual bool handle_event(const SDL_Event& event) = 0;
};

class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;
    /// The device's own configuration; the platform's error text when it cannot be read.
    virtual std::expected<AudioConfig, std::string> default_output_config() = 0;
    /// A paused stream at the configuration (the platform may adjust it; see `config`), or the platform's text.
    virtual std::expected<std::unique_ptr<AudioOutputStream>, std::string> build_output_stream(
        const AudioConfig& config, AudioDataCallback data, AudioErrorCallback error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    /// The default output device, or null when there is none.
    virtual std::unique_ptr<AudioOutputDevice> default_output_device() = 0;
};

/// The SDL host: initialises SDL's audio for as long as it or a stream made through it lives. A driver that
/// cannot start leaves the host without devices (its text is logged).
std::unique_ptr<AudioHost> make_sdl_audio_host();

}  // namespace ostwend::platform

/*
 * Opens the default output device through SDL2 and plays it from a caller's callback. A host hands
 * out a device, and the device builds a stream that starts paused until `play`. Host, device and
 * stream share one reference-counted holder of SDL's audio subsystem, so SDL's audio stays up
 * until the last of them is gone, in whatever order they are dropped. Sound is filled on SDL's
 * audio thread, while device removal arrives as an event that the owner must pass to
 * `handle_event`.
 */
#include "platform/audio_device.hpp"

#include "platform/logging.hpp"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <utility>

namespace ostwend::platform {

namespace {

// SDL's audio subsystem, initialised once per holder (SDL counts the holders).
class SdlAudioSubsystem {
public:
    // A failed start is logged and remembered, not thrown; `default_output_device` later turns it
    // into a null device.
    SdlAudioSubsystem() : ok_(SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (!ok_) Logger("ostwend_platform::audio").warn("SDL audio could not start: {}", SDL_GetError());
    }
    // A copy would call SDL_QuitSubSystem a second time for a single init and upset SDL's count.
    SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
    SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
    ~SdlAudioSubsystem() {
        // Only a successful init is paired with a quit.
        if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

AudioSampleFormat from_sdl_format(SDL_AudioFormat format) {
    switch (format) {
    case AUDIO_U8: return AudioSampleFormat::U8;
    case AUDIO_S8: return AudioSampleFormat::S8;
    case AUDIO_S16LSB: return AudioSampleFormat::S16Lsb;
    case AUDIO_S16MSB: return AudioSampleFormat::S16Msb;
    case AUDIO_U16LSB: return AudioSampleFormat::U16Lsb;
    case AUDIO_U16MSB: return AudioSampleFormat::U16Msb;
    case AUDIO_S32LSB: return AudioSampleFormat::S32Lsb;
    case AUDIO_S32MSB: return AudioSampleFormat::S32Msb;
    case AUDIO_F32LSB: return AudioSampleFormat::F32Lsb;
    case AUDIO_F32MSB: return AudioSampleFormat::F32Msb;
    default: return AudioSampleFormat::Unknown;
    }
}

// Unknown, like S16Lsb, takes the default branch, so SDL is always asked for a real format.
SDL_AudioFormat to_sdl_format(AudioSampleFormat format) {
    switch (format) {
    case AudioSampleFormat::U8: return AUDIO_U8;
    case AudioSampleFormat::S8: return AUDIO_S8;
    case AudioSampleFormat::S16Msb: return AUDIO_S16MSB;
    case AudioSampleFormat::U16Lsb: return AUDIO_U16LSB;
    case AudioSampleFormat::U16Msb: return AUDIO_U16MSB;
    case AudioSampleFormat::S32Lsb: return AUDIO_S32LSB;
    case AudioSampleFormat::S32Msb: return AUDIO_S32MSB;
    case AudioSampleFormat::F32Lsb: return AUDIO_F32LSB;
    case AudioSampleFormat::F32Msb: return AUDIO_F32MSB;
    default: return AUDIO_S16LSB;
    }
}

AudioConfig sdl_audio_config_of(const SDL_AudioSpec& spec) {
    // SDL's rate is a signed int; zero or a negative value becomes 0 instead of wrapping to a huge
    // unsigned rate.
    return {.sample_rate = spec.freq > 0 ? static_cast<std::uint32_t>(spec.freq) : 0u,
            .channels = spec.channels,
            .format = from_sdl_format(spec.format)};
}

// The callbacks live at a fixed address for SDL's user pointer.
struct SdlStreamCallbacks {
    AudioDataCallback data;
    AudioErrorCallback error;
};

// Runs on SDL's audio thread. `len` counts bytes, not frames: 512 stereo S16 frames arrive as
// 2048. SDL2 does not clear the buffer first, so the data callback has to write all of it, silence
// included.
void SDLCALL sdl_audio_fill(void* user, Uint8* stream, int len) {
    auto* callbacks = static_cast<SdlStreamCallbacks*>(user);
    callbacks->data(std::span<std::byte>{reinterpret_cast<std::byte*>(stream), static_cast<std::size_t>(len)});
}

class SdlAudioStream final : public AudioOutputStream {
public:
    // Takes over an already opened device; the destructor closes it.
    SdlAudioStream(std::shared_ptr<SdlAudioSubsystem> audio, std::unique_ptr<SdlStreamCallbacks> callbacks,
                   SDL_AudioDeviceID device, AudioConfig config)
        : audio_(std::move(audio)), callbacks_(std::move(callbacks)), device_(device), config_(config) {}
    SdlAudioStream(const SdlAudioStream&) = delete;
    SdlAudioStream& operator=(const SdlAudioStream&) = delete;
    // Closing waits for SDL's audio thread, so no callback runs past the stream.
    ~SdlAudioStream() override { SDL_CloseAudioDevice(device_); }

    AudioConfig config() const override { return config_; }

    std::expected<void, std::string> play() override {
        // Zero means unpause. The call returns nothing, so the status is read afterwards to learn
        // whether the device is really running.
        SDL_PauseAudioDevice(device_, 0);
        if (SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_PLAYING)
            return std::unexpected(std::string{"the audio device stopped"});
        return {};
    }

    bool handle_event(const SDL_Event& event) override {
        // For a removal event `which` holds the id of the opened device, so it can be compared
        // with `device_`; capture devices are ruled out first.
        if (event.type != SDL_AUDIODEVICEREMOVED || event.adevice.iscapture != 0 || event.adevice.which != device_)
            return false;
        // Called on the thread that delivers the event, not on the audio thread.
        callbacks_->error("the audio output device was removed");
        return true;
    }

private:
    // The destructor body closes the device before any member goes. Members then fall in reverse
    // order: the callbacks first, the subsystem holder last, since its release may shut SDL's
    // audio down.
    std::shared_ptr<SdlAudioSubsystem> audio_;
    std::unique_ptr<SdlStreamCallbacks> callbacks_;
    SDL_AudioDeviceID device_;
    AudioConfig config_;
};

class SdlAudioDevice final : public AudioOutputDevice {
public:
    explicit SdlAudioDevice(std::shared_ptr<SdlAudioSubsystem> audio) : audio_(std::move(audio)) {}

    // Tries the system default, then a fixed 48 kHz stereo S16 for drivers without one, then the
    // first listed output device.
    std::expected<AudioConfig, std::string> default_output_config() override {
        SDL_AudioSpec spec{};
        char* name = nullptr;
        if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
            SDL_free(name);
            return sdl_audio_config_of(spec);
        }
        // The dummy and disk drivers have no default configuration of their own.
        const std::string_view driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        if (driver == "dummy" || driver == "disk")
            return AudioConfig{.sample_rate = 48'000, .channels = 2, .format = native_s16_format()};
        // Saved before the next SDL call, which may replace the error text; the caller gets the
        // reason of the first failure.
        const std::string reason = SDL_GetError();
        if (SDL_GetAudioDeviceSpec(0, 0, &spec) == 0) return sdl_audio_config_of(spec);
        return std::unexpected(reason);
    }

    std::expected<std::unique_ptr<AudioOutputStream>, std::string> build_output_stream(
        const AudioConfig& config, AudioDataCallback data, AudioErrorCallback error) override {
        // On the heap because SDL keeps the raw pointer: moving the unique_ptr into the stream
        // leaves the callbacks where they are.
        auto callbacks = std::make_unique<SdlStreamCallbacks>(SdlStreamCallbacks{std::move(data), std::move(error)});
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(config.sample_rate);
        want.format = to_sdl_format(config.format);
        // SDL holds channels in 8 bits; 300 is capped at 255, where a bare cast would give 44.
        want.channels = static_cast<Uint8>(std::min<std::uint16_t>(config.channels, 255));
        want.samples = 0;  // SDL's default buffer for the rate
        want.callback = sdl_audio_fill;
        want.userdata = callbacks.get();
        SDL_AudioSpec got{};
        // Any change allowed: SDL then converts nothing, and the caller fills the format the device runs at.
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_ANY_CHANGE);
        // Nothing was opened, so the callbacks are simply freed on return.
        if (device == 0) return std::unexpected(std::string{SDL_GetError()});
        // Reports what SDL obtained, not what was asked: a request for 44100 on a device opened at
        // 48000 yields a config of 48000.
        return std::make_unique<SdlAudioStream>(audio_, std::move(callbacks), device, sdl_audio_config_of(got));
    }

private:
    std::shared_ptr<SdlAudioSubsystem> audio_;
};

class SdlAudioHost final : public AudioHost {
public:
    SdlAudioHost() : audio_(std::make_shared<SdlAudioSubsystem>()) {}

    std::unique_ptr<AudioOutputDevice> default_output_device() override {
        if (!audio_->ok()) return nullptr;
        SDL_AudioSpec spec{};
        char* name = nullptr;
        const bool has_default = SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0;
        // `name` is still null if the query failed, and SDL_free accepts null.
        SDL_free(name);
        // Either a known default or one listed device is enough. SDL may answer -1 when it cannot
        // list devices, which counts as none here.
        if (!has_default && SDL_GetNumAudioDevices(0) <= 0) return nullptr;
        return std::make_unique<SdlAudioDevice>(audio_);
    }

private:
    std::shared_ptr<SdlAudioSubsystem> audio_;
};

}  // namespace

std::string_view audio_sample_format_name(AudioSampleFormat format) {
    switch (format) {
    case AudioSampleFormat::U8: return "U8";
    case AudioSampleFormat::S8: return "S8";
    case AudioSampleFormat::S16Lsb: return "S16LSB";
    case AudioSampleFormat::S16Msb: return "S16MSB";
    case AudioSampleFormat::U16Lsb: return "U16LSB";
    case AudioSampleFormat::U16Msb: return "U16MSB";
    case AudioSampleFormat::S32Lsb: return "S32LSB";
    case AudioSampleFormat::S32Msb: return "S32MSB";
    case AudioSampleFormat::F32Lsb: return "F32LSB";
    case AudioSampleFormat::F32Msb: return "F32MSB";
    case AudioSampleFormat::Unknown: break;
    }
    // Reached by Unknown and by any value outside the enumerators.
    return "unknown";
}

AudioSampleFormat native_s16_format() {
    return std::endian::native == std::endian::little ? AudioSampleFormat::S16Lsb : AudioSampleFormat::S16Msb;
}
AudioSampleFormat native_u16_format() {
    return std::endian::native == std::endian::little ? AudioSampleFormat::U16Lsb : AudioSampleFormat::U16Msb;
}
AudioSampleFormat native_f32_format() {
    return std::endian::native == std::endian::little ? AudioSampleFormat::F32Lsb : AudioSampleFormat::F32Msb;
}

// Never null, even when SDL audio failed to start; callers notice that through
// `default_output_device`.
std::unique_ptr<AudioHost> make_sdl_audio_host() { return std::make_unique<SdlAudioHost>(); }

}  // namespace ostwend::platform

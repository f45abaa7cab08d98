#pragma once

// The executor of sound command lists: the one place, besides the engine's own tick and the stream players the
// sound API installs, where the engine's ports, sequence slots, music bank, voice stream and reverb change.

#include "audio/sound_command.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ostwend::data::sound {
struct SoundArchive;
}

namespace ostwend::audio {

struct SoundEngine;

/// The data read for each StartVoiceStream command of a list, in their order; nothing when no data was read.
using PreparedVoiceStreams = std::vector<std::optional<std::vector<std::uint8_t>>>;

inline constexpr std::string_view SOUND_BANK_INSTALL_LOG_TARGET = "ostwend_audio::sound_bank_install";

/// Executes the commands in order with the engine's lock held; music banks load from the archive's memory. A
/// command that fails (a bank that does not load, an allocation) is logged and leaves the engine as it was.
void apply_sound_requests(SoundEngine& engine, const data::sound::SoundArchive& bank_loader,
                          std::vector<SoundCommand> commands, PreparedVoiceStreams prepared);

/// The homebrew music and the noise stopped at once (the music's samples freed) and the Ping dropped.
void stop_engine_streams(SoundEngine& engine);

}  // namespace ostwend::audio

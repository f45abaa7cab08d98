/*
 * Carries out queued sound commands on the engine in the order given. apply_sound_requests passes
 * each to apply_sound_command, which changes the engine itself or hands the work to a helper for
 * banks, voice streams and reverb, or to the sequencer code. Voice data arrives in a separate list
 * matched by position: each StartVoiceStream command takes the next entry, so both lists must keep
 * the same order. A command that throws a standard exception is logged, and the ones after it
 * still run.
 */
#include "audio/engine_commands.hpp"

#include "audio/sound_engine.hpp"
#include "audio/voice_controls.hpp"
#include "data/sound/sound_bank.hpp"
#include "platform/logging.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace ostwend::audio {

namespace {

void load_engine_music_bank(SoundEngine& engine, const data::sound::SoundArchive& archive,
                            const data::sound::BankDescriptor& descriptor) {
    // Runs before the load, so the embedded streams stop even when the bank cannot be loaded; in
    // that case the former bank stays installed.
    stop_engine_streams(engine);
    auto loaded = data::sound::load_music_bank(archive, descriptor);
    if (!loaded) {
        platform::Logger(SOUND_BANK_INSTALL_LOG_TARGET)
            .error("Lathrim music bank could not be loaded offset={} error={}", descriptor.offset,
                   loaded.error().message);
        return;
    }
    auto bank = std::make_shared<const data::sound::SoundBank>(std::move(*loaded));
    Hsyn& hsyn = engine.hsyn;
    for (unsigned port = 0; port < 4; ++port) reset_all_controllers(hsyn, port);
    EngineContext context{engine.slots, hsyn, engine.spu};
    for (std::uint64_t slot = 0; slot < 3; ++slot) {
        // Inactive slots are skipped, and an active flag is cleared only when the stop operation
        // returns true.
        if (engine.sequencer_control.active[slot] == 0) continue;
        if (run_engine_op(context, EngineOp{.kind = ENGINE_START_STOP_SLOT, .flag = 0, .index = slot}))
            engine.sequencer_control.active[slot] = 0;
    }
    copy_to_sound_ram(engine.spu, engine.music_sample_base, bank->body);
    // Silences all four ports after the sample copy and leaves their level at 0 until something,
    // such as a PortLevel command, raises it.
    for (unsigned port = 0; port < 4; ++port) {
        reset_all_controllers(hsyn, port);
        all_notes_off(hsyn, port);
        all_sound_off(hsyn, port, engine.spu);
        hsyn.ports[port].level = 0;
    }
    // Only stores the bank; slots and ports are connected to it later by attach_engine_music_bank.
    engine.music_bank = std::move(bank);
}

void attach_engine_music_bank(SoundEngine& engine, std::uint64_t slot) {
    if (slot > 2 || !engine.music_bank) return;
    const std::shared_ptr<const data::sound::SoundBank>& bank = engine.music_bank;
    // The slot's sequence is found by the parts present below it.
    const auto& sizes = bank->extent.sq_sizes;
    std::optional<SequenceSlot> fresh;
    // Sequences are stored without gaps, so the index counts the non-zero sizes below the slot:
    // with sizes 100, 0 and 50, slot 2 finds sequence 1. Slot 0 is looked up even when its size is
    // 0.
    if (slot == 0 || sizes[slot] != 0) {
        std::size_t index = 0;
        for (std::uint64_t below = 0; below < slot; ++below) index += sizes[below] != 0 ? 1 : 0;
        if (index < bank->sequences.size()) {
            fresh.emplace();
            install_sequence(*fresh, bank->sequences[index], slot);
        }
    }
    // Slots 0, 1 and 2 belong to ports 1, 2 and 3; port 0 gets no bank here.
    const auto port = static_cast<unsigned>(slot + 1);
    // This pointer leads to the hd part but shares ownership of the whole bank, so whoever keeps
    // it keeps the bank alive after engine.music_bank is replaced.
    attach_port_bank(engine.hsyn, port, std::shared_ptr<const data::sound::HdBank>(bank, &bank->hd),
                     engine.music_sample_base);
    engine.hsyn.ports[port].priority_offset = 16;
    engine.hsyn.ports[port].voice_limit = 32;
    // Without a sequence for it, the slot keeps its former contents.
    if (fresh) engine.slots[slot] = std::move(*fresh);
}

void start_engine_voice_stream(SoundEngine& engine, const SoundCommand& command,
                               std::optional<std::vector<std::uint8_t>> data) {
    if (engine.external_stream || !data) return;  // a stream that plays keeps playing; the data is released
    auto stream = start_external_stream(std::move(*data), command.voice.size);
    if (!stream) return;
    engine.external_stream = std::move(stream);
    // The volume word packs two 16-bit values, high half first: 0x3FFF2000 gives 0x3FFF and
    // 0x2000. It is applied only once the stream has started.
    engine.spu.input_volume = {static_cast<std::uint16_t>(command.voice.volume >> 16),
                               static_cast<std::uint16_t>(command.voice.volume & 0xFFFF)};
}

void set_engine_reverb(SoundEngine& engine, std::uint32_t mode) {
    // With bit 0 set, both units are built anew, so nothing of the earlier reverb sound carries
    // over; otherwise they stay as they are.
    if ((mode & 1) != 0) {
        std::array<ReverbUnit, 2> units{new_reverb_unit(), new_reverb_unit()};
        engine.spu.reverb = std::move(units);
    }
    // Only the low 8 bits are kept, so 0x103 is stored as 3.
    engine.spu.reverb_mode = static_cast<std::uint8_t>(mode);
}

void apply_sound_command(SoundEngine& engine, const data::sound::SoundArchive& archive, SoundCommand& command,
                         PreparedVoiceStreams& prepared, std::size_t& next_prepared) {
    switch (command.kind) {
    case SoundCommandKind::Messages: {
        std::vector<std::uint8_t>& pending = engine.pending_messages;
        if (pending.size() + command.messages.size() > PENDING_MESSAGE_LIMIT) {
            // Nothing takes them (no device, or a removed one): the older commands go whole, so no message is cut.
            if (!engine.pending_messages_dropped)
                platform::Logger("ostwend_audio::engine_commands")
                    .warn("Sound messages are not being played; the oldest are dropped queued={}", pending.size());
            // While this flag stays set, further overflows drop their messages without another
            // warning.
            engine.pending_messages_dropped = true;
            pending.clear();
        }
        pending.insert(pending.end(), command.messages.begin(), command.messages.end());
        // Swapping with an empty vector frees the memory at once, where clear() would keep the
        // capacity.
        std::vector<std::uint8_t>().swap(command.messages);
        return;
    }
    case SoundCommandKind::PortLevel:
        // A target beyond the last port is ignored.
        if (command.target < engine.hsyn.ports.size()) engine.hsyn.ports[command.target].level = command.level;
        return;
    case SoundCommandKind::MasterVolume: engine.spu.master_volume = {command.level, command.level}; return;
    case SoundCommandKind::LoadMusicBank: load_engine_music_bank(engine, archive, command.bank); return;
    case SoundCommandKind::StopAll:
        // The embedded streams are outside the sequencer's context, so they are stopped here
        // before the shared path below. The external voice stream plays on until StopVoiceStream.
        stop_engine_streams(engine);
        [[fallthrough]];
    case SoundCommandKind::StartSlot:
    case SoundCommandKind::StopSlot:
    case SoundCommandKind::SetVariantWord:
    case SoundCommandKind::SwitchVariant: {
        EngineContext context{engine.slots, engine.hsyn, engine.spu};
        apply_sequencer_command(engine.sequencer_control, command, context);
        return;
    }
    case SoundCommandKind::SetStereo: engine.hsyn.mono = command.word == 0; return;
    case SoundCommandKind::SetReverb: set_engine_reverb(engine, command.word); return;
    case SoundCommandKind::AttachMusicBank: attach_engine_music_bank(engine, command.target); return;
    case SoundCommandKind::StartVoiceStream: {
        std::optional<std::vector<std::uint8_t>> data;
        // The entry is used up even if a playing stream makes start_engine_voice_stream discard
        // it, so later commands still get their own data. Once the list has run out, data stays
        // empty and nothing starts.
        if (next_prepared < prepared.size()) data = std::move(prepared[next_prepared++]);
        start_engine_voice_stream(engine, command, std::move(data));
        return;
    }
    case SoundCommandKind::StopVoiceStream:
        engine.external_stream.reset();
        engine.spu.input_volume = {0, 0};
        return;
    case SoundCommandKind::SelectionState: return;
    }
}

}  // namespace

void stop_engine_streams(SoundEngine& engine) {
    if (engine.homebrew_music.state != StreamPlayerState::Stopped) {
        engine.homebrew_music.state = StreamPlayerState::Stopped;
        // Gives the recording's memory back, about 26 MB for 6,556,800 frames of 4 bytes; playing
        // the music again needs a newly filled player.
        std::vector<std::int16_t>().swap(engine.homebrew_music.samples);
    }
    engine.ambient_noise.state = StreamPlayerState::Stopped;
    engine.ping.reset();
}

void apply_sound_requests(SoundEngine& engine, const data::sound::SoundArchive& bank_loader,
                          std::vector<SoundCommand> commands, PreparedVoiceStreams prepared) {
    // Kept outside the loop because it counts the entries used across all commands of this call.
    std::size_t next_prepared = 0;
    for (SoundCommand& command : commands) {
        try {
            apply_sound_command(engine, bank_loader, command, prepared, next_prepared);
        } catch (const std::exception& e) {
            platform::Logger("ostwend_audio::engine_commands")
                .error("Sound command could not be applied kind={} error={}", static_cast<int>(command.kind), e.what());
        }
    }
}

}  // namespace ostwend::audio

/*
 * Turns music requests and per-frame state into a list of sound commands, without touching the
 * engine itself. A start request picks a bank from the sound tables, then start_music_script
 * queues the load, the attachments and the port levels and resets the part states.
 * start_music_entry also starts a part itself, while start_music_packed leaves that to
 * music_event_parts. After that music_controller_frame runs once per frame to move the fades and
 * send whatever was flagged as changed. The controller's port_levels mirror the levels held for
 * the ports, and fades begin from them, so code that sends a level must store it too.
 */
#include "audio/music_controller.hpp"

#include <algorithm>
#include <optional>
#include <span>

namespace ostwend::audio {
namespace {

using data::NativeFloat;
using data::sound::BankDescriptor;
using data::sound::MusicBankTable;
using data::sound::SequenceParams;
using data::sound::SoundTables;

constexpr std::uint32_t MUSIC_FADE_FRAMES = 30;
// Fade levels are kept times 256, so this is a level of 256.
constexpr std::int32_t MUSIC_FADE_LEVEL_MAX = 65'536;
constexpr std::uint16_t MUSIC_LEVEL_BITS = 0x1FF;  // part levels keep 9 significant bits
constexpr NativeFloat MUSIC_VARIANT_CENTRE{0x455AC000u};  // 3500
constexpr NativeFloat MUSIC_VARIANT_DIVISOR{0x428C0000u};  // 70
// 2.56 as the word just above it: with the nearest word and the truncating multiply, 3500 and 1750 come out
// one lower than 128 and 64.
constexpr NativeFloat MUSIC_VARIANT_SCALE{0x4023D70Bu};

// Both pointers lead into the caller's tables, so they are valid just as long as those are.
struct ResolvedMusic {
    const BankDescriptor* descriptor = nullptr;
    const SequenceParams* params = nullptr;
};

// The two arrays are indexed in parallel, so an index past the end of either one gives nothing.
std::optional<ResolvedMusic> music_entry_at(const MusicBankTable& table, std::uint64_t index) {
    if (index >= table.descriptors.size() || index >= table.sequence_params.size()) return std::nullopt;
    return ResolvedMusic{&table.descriptors[index], &table.sequence_params[index]};
}

bool music_bank_present(const BankDescriptor& d) { return d.offset >= 0 && d.hd_size > 0; }

std::optional<ResolvedMusic> resolve_music_cue(const SoundTables& tables, const data::sound::MusicCue& cue) {
    std::size_t table = 0;
    switch (cue.kind) {
    case 1: table = 15; break;
    case 2: table = 13; break;
    case 3:
        // Kind 3 uses the group directly as the table number, so 0 to 11 are accepted.
        if (cue.group > 11) return std::nullopt;
        table = cue.group;
        break;
    case 4: table = 12; break;
    case 5: table = 17; break;
    case 6: table = 18; break;
    case 7: table = 14; break;
    default: return std::nullopt;
    }
    const auto entry = music_entry_at(tables.music_tables[table], cue.entry);
    if (!entry || !music_bank_present(*entry->descriptor)) return std::nullopt;
    return entry;
}

// 256 is full music volume and leaves the level as it is; level 200 at volume 128 gives 100. The
// division drops the fraction.
std::uint16_t scaled_level(std::uint32_t level, std::uint32_t bgm) {
    return static_cast<std::uint16_t>(level * bgm / 256);
}

// The returned reference holds until the next command is added, as the vector may then move its
// elements.
SoundCommand& push_command(std::vector<SoundCommand>& commands, SoundCommandKind kind, std::uint64_t target = 0) {
    SoundCommand& c = commands.emplace_back();
    c.kind = kind;
    c.target = target;
    return c;
}

void push_port_level(std::vector<SoundCommand>& commands, std::uint64_t port, std::uint16_t level) {
    push_command(commands, SoundCommandKind::PortLevel, port).level = level;
}

void push_word(std::vector<SoundCommand>& commands, SoundCommandKind kind, std::uint32_t word) {
    push_command(commands, kind).word = word;
}

// The level last sent for a part's port; a port the engine does not have reads as 0.
std::uint16_t part_port_level(const MusicController& c, std::uint32_t part) {
    const std::uint32_t port = c.part_map[part].part_port;
    return port < 4 ? c.port_levels[port] : 0;
}

void set_port_level(MusicController& c, std::uint32_t port, std::uint16_t level) {
    if (port < 4) c.port_levels[port] = level;
}

// A fade of the part from its port's level to target over 30 frames.
void fade_music_part(MusicController& c, std::uint32_t part, std::uint16_t target, std::uint8_t mode) {
    // The step is subtracted each frame, so a falling fade has a positive step and a rising one a
    // negative step. From 200 to 0 it is 51,200 / 30 = 1,706; from 0 to 100 it is -853.
    const std::int32_t start = 256 * std::int32_t{part_port_level(c, part)};
    c.fades[part] = {.step = (start - std::int32_t{target} * 256) / static_cast<std::int32_t>(MUSIC_FADE_FRAMES),
                     .frames_left = static_cast<std::int32_t>(MUSIC_FADE_FRAMES),
                     .level = start,
                     .target = target,
                     .mode = mode};
}

// Parts 0 and 1 send on alternate frames while music is active (every_frame false); all parts every frame after.
void step_part_fades(MusicController& c, bool every_frame, std::vector<SoundCommand>& commands) {
    // A part count of 0 still steps the first fade. The third part's fade moves just when
    // every_frame is set.
    const std::uint32_t parts = c.part_count == 0 ? 1 : std::min<std::uint32_t>(c.part_count, every_frame ? 3 : 2);
    for (std::uint32_t i = 0; i < parts; ++i) {
        PartFade& f = c.fades[i];
        if (f.mode == FADE_NONE) continue;
        if (f.frames_left > 0) {
            const std::int32_t before = f.frames_left;
            f.level = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{f.level} - f.step, 0, MUSIC_FADE_LEVEL_MAX));
            --f.frames_left;
            const auto value = static_cast<std::uint16_t>((f.level / 256) & MUSIC_LEVEL_BITS);
            // With 30 frames left, part 1 sends and part 0 does not; with 29 it is the other way
            // round.
            if (every_frame || static_cast<std::uint32_t>(before % 2) != i % 2) {
                c.port_levels[i + 1] = scaled_level(value, c.bgm_level);
                push_port_level(commands, i + 1, c.port_levels[i + 1]);
            } else {
                c.port_levels[i + 1] = value;
            }
            continue;
        }
        // One frame after the last step the exact target is sent, since the truncated steps can
        // miss it: 30 steps of 1,706 cover 51,180 of 51,200.
        c.port_levels[i + 1] = scaled_level(f.target, c.bgm_level);
        push_port_level(commands, i + 1, c.port_levels[i + 1]);
        // While music is inactive, a fade whose step came out as 0 does not stop its part.
        if (f.mode == FADE_AND_STOP && f.step >= (every_frame ? 1 : 0)) set_part_playing(c, i, false, false, commands);
        // Ends the fade, so the target is not sent again on the next frame.
        f.mode = FADE_NONE;
    }
}

void music_controller_step(MusicController& c, bool frame, std::vector<SoundCommand>& commands) {
    // The start functions call this step with frame false, which holds back the variant switch and
    // the alternating fades while a start is under way.
    const bool playing_frame = c.music_active && frame && !c.starting;
    // voice_muted doubles as the number of the wanted part: false asks for part 0 and true for
    // part 1. A switch happens when that differs from the current part.
    if (playing_frame && c.started && c.switchable && c.part_count >= 2 &&
        static_cast<std::uint32_t>(c.voice_muted) != c.current_part) {
        push_command(commands, SoundCommandKind::SwitchVariant);
        const std::uint32_t p = c.voice_muted ? 1 : 0;
        c.current_part = p;
        // Marks the part as playing, because set_part_playing acts on a stop just in state 1 or 3.
        c.part_states[p] = 1;
        // With variant 2 part 0 is left alone in both directions, and just part 1 fades in or out.
        if (!(p == 1 && c.variant == 2)) fade_music_part(c, 1 - p, 0, FADE_AND_STOP);
        if (!(p == 0 && c.variant == 2))
            fade_music_part(c, p, static_cast<std::uint16_t>(c.part_map[p].part_level), FADE_TO_LEVEL);
    }
    if (playing_frame) step_part_fades(c, false, commands);
    // This depends on music_active alone, so the steps taken inside a start script advance these
    // fades as well.
    if (!c.music_active) step_part_fades(c, true, commands);
    if (c.queue_changed) {
        // Entries are sent in queue order, so a stop queued before a start reaches the engine
        // first. A start without a path is dropped.
        for (const std::uint8_t entry : c.voice_queue) {
            if (entry == VOICE_QUEUE_STOP) push_command(commands, SoundCommandKind::StopVoiceStream);
            else if (entry == VOICE_QUEUE_START && !c.voice_request.path.empty())
                push_command(commands, SoundCommandKind::StartVoiceStream).voice = c.voice_request;
        }
        c.voice_queue.fill(VOICE_QUEUE_EMPTY);
        c.queue_changed = false;
    }
    if (c.bgm_changed) {
        c.bgm_changed = false;
        // Sends the full part levels at the new volume. A fade in progress keeps its own level and
        // overrides this when it next sends.
        for (std::uint32_t k = 0; k < 3; ++k) {
            c.port_levels[k + 1] = scaled_level(c.part_map[k].part_level, c.bgm_level);
            push_port_level(commands, k + 1, c.port_levels[k + 1]);
        }
    }
    if (c.se_changed) {
        c.se_changed = false;
        // Port 0 carries the effects, so the music volume does not scale it.
        c.port_levels[0] = static_cast<std::uint16_t>(c.se_level);
        push_port_level(commands, 0, c.port_levels[0]);
    }
    if (c.reverb_reset_pending) {
        c.reverb_reset_pending = false;
        push_word(commands, SoundCommandKind::SetReverb, 0);
        push_word(commands, SoundCommandKind::SetReverb, 1);
    }
    // Handled last, so the stop follows everything else queued in this step.
    if (c.reset_pending) {
        push_command(commands, SoundCommandKind::StopAll);
        c.reset_pending = false;
    }
}

enum class StartScript : std::uint8_t { Long, Short };

void start_music_script(MusicController& c, const ResolvedMusic& music, StartScript script, std::uint32_t state,
                        std::vector<SoundCommand>& commands) {
    // The numbers are the cases of the switch below. In both scripts 4 comes before 6, because 6
    // scales and sends the levels that 4 stores. The long script also runs the controller step
    // three times, so pending changes are sent between its stages.
    static constexpr std::array<std::uint8_t, 9> LONG_STEPS = {0, 1, 2, 3, 1, 5, 4, 1, 6};
    static constexpr std::array<std::uint8_t, 5> SHORT_STEPS = {0, 3, 4, 5, 6};
    const std::span<const std::uint8_t> steps =
        script == StartScript::Long ? std::span<const std::uint8_t>{LONG_STEPS} : std::span<const std::uint8_t>{SHORT_STEPS};
    const BankDescriptor& bank = *music.descriptor;
    for (const std::uint8_t step : steps) {
        switch (step) {
        case 0: push_command(commands, SoundCommandKind::LoadMusicBank).bank = bank; break;
        case 1: music_controller_step(c, false, commands); break;
        case 2: push_command(commands, SoundCommandKind::StopAll); break;
        case 3:
            c.part_count = 0;
            push_command(commands, SoundCommandKind::AttachMusicBank, 0);
            // The count ends as the highest attached part plus one; a bank with a third sequence
            // but no second one still gives 3.
            c.part_count = 1;
            if (bank.sq_sizes[1] != 0) {
                push_command(commands, SoundCommandKind::AttachMusicBank, 1);
                c.part_count = 2;
            }
            if (bank.sq_sizes[2] != 0) {
                push_command(commands, SoundCommandKind::AttachMusicBank, 2);
                c.part_count = 3;
            }
            break;
        case 4:
            // The map is copied, so masking the levels leaves the tables unchanged.
            c.part_map = music.params->parts;
            for (auto& part : c.part_map) part.part_level &= MUSIC_LEVEL_BITS;
            c.port_levels[1] = c.part_map[0].part_level;
            // State 3 comes from a packed start of kind 4; there the second music port begins
            // silent.
            c.port_levels[2] = script == StartScript::Short && state == 3 ? 0 : c.part_map[1].part_level;
            c.port_levels[3] = c.part_map[2].part_level;
            break;
        case 5:
            c.port_levels[0] = static_cast<std::uint16_t>(c.se_level);
            push_port_level(commands, 0, c.port_levels[0]);
            break;
        case 6:
            for (std::uint32_t port = 1; port < 4; ++port) {
                c.port_levels[port] = scaled_level(c.port_levels[port], c.bgm_level);
                push_port_level(commands, port, c.port_levels[port]);
            }
            break;
        default: break;
        }
    }
    // The reverb commands come with the next frame step, after the restart.
    if (script == StartScript::Long) c.reverb_reset_pending = true;
    c.state = script == StartScript::Long ? 1 : state;
    // -1 marks a part not started since the bank was attached: set_part_playing will start it but
    // ignores a stop.
    c.part_states.fill(-1);
    c.current_part = 0;
    c.starting = false;
}

// Drops fades left from the previous music, which could otherwise stop a part of the new one. The
// starting flag stays set until start_music_script has run through.
void begin_music_start(MusicController& c) {
    c.fades[0].mode = FADE_NONE;
    c.fades[1].mode = FADE_NONE;
    c.starting = true;
    c.started = false;
}

bool voice_part_code(std::uint32_t code) { return code == 7 || code == 27 || code == 47; }

}  // namespace

void start_music_entry(MusicController& c, const SoundTables& tables, const data::sound::MusicCue& cue,
                       std::vector<SoundCommand>& commands) {
    const auto music = resolve_music_cue(tables, cue);
    // Returns before any state changes, so a cue without a usable bank leaves the current music as
    // it is.
    if (!music) return;
    begin_music_start(c);
    push_command(commands, SoundCommandKind::StopAll);
    start_music_script(c, *music, StartScript::Long, 1, commands);
    c.music_active = true;
    // Must follow the script, which sets the part count and map that this call reads. If the bank
    // has no part 1, a request for it is ignored.
    set_part_playing(c, voice_part_code(cue.parameter) ? 1 : 0, false, true, commands);
    c.started = true;
}

// The lowest byte of packed is the kind, and the next bytes choose the entry. For example,
// 0x00050304 is kind 4 with table 3 and index 5. The parts stay silent until music_event_parts
// starts them.
void start_music_packed(MusicController& c, const SoundTables& tables, std::uint64_t packed,
                        std::vector<SoundCommand>& commands) {
    const auto kind = static_cast<std::uint8_t>(packed & 0xFF);
    const auto byte1 = static_cast<std::uint32_t>(packed >> 8 & 0xFF);
    const auto byte2 = static_cast<std::uint32_t>(packed >> 16 & 0xFF);
    const auto high = static_cast<std::uint32_t>(packed >> 32);
    std::optional<std::size_t> table;
    std::uint64_t index = 0;
    switch (kind) {
    case 1: table = 15; break;
    case 2: table = 14; break;
    case 3:
        table = 13;
        // Bit 16 selects a second group of entries, six further on: byte1 of 2 becomes index 8.
        index = byte1 + ((packed >> 16 & 1) != 0 ? 6 : 0);
        break;
    case 4:
        // Bit 24 overrides the table choice and leaves the index at 0. Without it, a byte1 of 12
        // or more leaves no table, and so no music.
        if ((packed >> 24 & 1) != 0) table = 11;
        else if (byte1 < 12) {
            table = byte1;
            index = byte2;
        }
        break;
    case 5:
        table = 12;
        index = byte1;
        break;
    case 6:
        table = 17;
        index = packed >> 16 & 0xFFFF;
        break;
    default: table = 16; break;
    }
    begin_music_start(c);
    // The step right below turns this into a StopAll, ahead of any bank load, and also sends the
    // changes still pending.
    c.reset_pending = true;
    music_controller_step(c, false, commands);
    // Indexed by kind: 4 gives state 3 and 6 gives state 5. A kind past the end gives 0.
    static constexpr std::array<std::uint32_t, 7> SELECTION_STATES = {0, 1, 7, 2, 3, 4, 5};
    const std::uint32_t selection = kind < SELECTION_STATES.size() ? SELECTION_STATES[kind] : 0;
    push_word(commands, SoundCommandKind::SelectionState, selection);

    std::uint32_t code = 255;
    // An index outside the flags keeps the code at 255.
    if (table && index < tables.music_tables[*table].flags.size()) code = tables.music_tables[*table].flags[index];
    bool switchable = code == 4;
    bool flag = false;
    std::uint32_t arrangement = 0;
    switch (kind) {
    case 4:
    case 5: break;
    case 3:
        switchable = false;
        code = 0;
        flag = byte1 != 0;
        arrangement = flag ? 3 : 1;
        break;
    case 6:
        // Entry 16 gets arrangement 2, which switch_music_variant requires.
        flag = (packed >> 16 & 0xFFFF) == 16;
        arrangement = flag ? 2 : 0;
        // A high word of 2 takes precedence and gives 1; otherwise a switchable entry gives 0, and
        // other codes pass through.
        code = high == 2 ? 1 : switchable ? 0 : code;
        break;
    default:
        switchable = false;
        code = 0;
        break;
    }
    c.switchable = switchable;
    c.variant = code;
    c.arrangement = arrangement;
    if (flag) {
        c.variant_active = false;
        c.selected_variant = 0;
    }
    push_word(commands, SoundCommandKind::SetVariantWord, code);

    const auto music = table ? music_entry_at(tables.music_tables[*table], index) : std::nullopt;
    if (music && music_bank_present(*music->descriptor)) {
        start_music_script(c, *music, StartScript::Short, selection, commands);
    } else {
        // With no parts, later calls to set_part_playing do nothing.
        c.part_count = 0;
        c.port_levels[0] = static_cast<std::uint16_t>(c.se_level);
        push_port_level(commands, 0, c.port_levels[0]);
    }
}

void music_controller_frame(MusicController& c, std::vector<SoundCommand>& commands) {
    music_controller_step(c, true, commands);
}

// Picks the parts to start from the state the last start left. State 4 reacts just to events with
// the flag set, and states 6 and 7 ignore them all. In state 2, number 1 starts part 2 and then
// part 0; in state 3 with variant 1, parts 0 and 2 start.
void music_event_parts(MusicController& c, const MusicEvent& event, std::vector<SoundCommand>& commands) {
    const std::uint32_t s = c.state;
    if ((s == 4 && !event.flag) || s == 6 || s == 7) return;
    // Two places are enough, as no list below is longer; a longer one would write past the end.
    std::array<std::uint32_t, 2> parts{};
    std::size_t count = 0;
    const auto list = [&](std::initializer_list<std::uint32_t> p) {
        std::copy(p.begin(), p.end(), parts.begin());
        count = p.size();
    };
    const std::int32_t a = event.number;
    if (s == 1) {
        list({voice_part_code(event.code) ? 1u : 0u});
    } else if (s == 2) {
        if (a > 3) list({0});
        else if (a == 1 || a == 3) list({2, 0});
        else if (a == 0 || a == 2) event.extra == 1 ? list({2, 0}) : list({0});
    } else if (s == 3 || s == 5 || s == 4) {
        switch (c.variant) {
        case 0: list({0}); break;
        case 1: list({0, 2}); break;
        case 2: list({2}); break;
        default: break;
        }
    } else {
        list({0});
    }
    c.started = true;
    if (s == 2 && a == 0) c.arrangement = 1;
    // Parts missing from the bank or already playing are skipped by set_part_playing.
    for (std::size_t i = 0; i < count; ++i) set_part_playing(c, parts[i], false, true, commands);
}

// Works in state 5 with arrangement 2, and ignores variants above 1 and an x whose exponent field
// is all ones. The first call starts part 0 silently; later calls with a different variant swap
// the two parts, and variant 0 also sets its level from x.
void switch_music_variant(MusicController& c, std::uint32_t variant, NativeFloat x,
                          std::vector<SoundCommand>& commands) {
    if (c.state != 5 || c.arrangement != 2 || variant > 1 || data::native_exponent(x) == 0xFF) return;
    if (!c.variant_active) {
        set_part_playing(c, 0, true, true, commands);
        c.variant_active = true;
        c.selected_variant = variant;
        push_word(commands, SoundCommandKind::SetVariantWord, 0);
    } else if (variant != c.selected_variant) {
        if (variant == 1) {
            c.port_levels[2] = static_cast<std::uint16_t>(c.bgm_level);
            push_port_level(commands, 2, c.port_levels[2]);
        }
        push_command(commands, SoundCommandKind::SwitchVariant);
        // The switch sends no StartSlot for this part, so its state is set by hand; a later stop
        // then takes effect.
        c.part_states[variant] = 1;
        if (1 - variant < c.part_count) fade_music_part(c, 1 - variant, 0, FADE_AND_STOP);
    }
    if (variant == 0) {
        const std::uint32_t level = std::uint32_t{variant_level_from_distance(x)} * c.bgm_level;
        // Sends a command just when the level changes. A distance level of 128 at volume 128 gives
        // 16,384 / 256 = 64.
        if (level / 256 != c.port_levels[1]) {
            c.port_levels[1] = static_cast<std::uint16_t>(level / 256);
            push_port_level(commands, 1, c.port_levels[1]);
        }
    }
    c.selected_variant = variant;
}

void fade_out_parts(MusicController& c, std::uint32_t frames) {
    // Callers fade over 20 or 8 frames; a fade over none would divide by zero, so it takes one frame.
    const auto n = static_cast<std::int32_t>(std::max<std::uint32_t>(frames, 1));
    for (std::uint32_t k = 0; k < c.part_count && k < 3; ++k) {
        const std::uint32_t slot = c.part_map[k].part_slot;
        if (slot >= 3) continue;
        const std::int32_t level = 256 * std::int32_t{part_port_level(c, k)};
        // The fade is stored under the part's slot, while its level comes from the part's port.
        // Level 200 over 20 frames gives a step of 2,560.
        c.fades[slot] = {.step = level / n, .frames_left = n, .level = level, .target = 0, .mode = FADE_AND_STOP};
    }
}

// Starts a part from state 0, 2 or -1 and stops it from 1 or 3, so a repeated request queues
// nothing.
void set_part_playing(MusicController& c, std::uint32_t part, bool muted, bool on,
                      std::vector<SoundCommand>& commands) {
    if (part >= c.part_count || part >= 3) return;
    const data::sound::SequencePart& map = c.part_map[part];
    std::int32_t& state = c.part_states[part];
    if (!on && (state == 1 || state == 3)) {
        push_command(commands, SoundCommandKind::StopSlot, map.part_slot);
        // A fade left running would go on changing the port's level after the stop.
        if (map.part_slot < 3) c.fades[map.part_slot].mode = FADE_NONE;
        state = 0;
    } else if (on && (state == 0 || state == 2 || state == -1)) {
        const auto level = map.part_port == 0 ? static_cast<std::uint16_t>(c.se_level)
                                              : scaled_level(muted ? 0 : map.part_level, c.bgm_level);
        set_port_level(c, map.part_port, level);
        // The level goes out before the start, so the first notes do not sound at the port's
        // previous level.
        push_port_level(commands, map.part_port, level);
        push_command(commands, SoundCommandKind::StartSlot, map.part_slot);
        state = 1;
    }
}

// The level peaks at the centre and falls evenly on both sides: 3,500 gives 3,500 / 70 * 2.56 =
// 128, while 1,750 and 5,250 give 64.
std::uint16_t variant_level_from_distance(NativeFloat x) {
    using namespace data;
    const NativeFloat d = native_minus(x, MUSIC_VARIANT_CENTRE);
    // The root of the square gives the distance without its sign.
    const NativeFloat a = native_sqrt(native_mul(d, d));
    NativeFloat r = native_minus(MUSIC_VARIANT_CENTRE, a);
    // Beyond 7,000 or below 0 the result would be negative, so it is held at zero before the
    // conversion to an unsigned level.
    if (native_sign(r) != 0) r = NATIVE_ZERO;
    const NativeFloat level = native_mul(native_div(r, MUSIC_VARIANT_DIVISOR), MUSIC_VARIANT_SCALE);
    return static_cast<std::uint16_t>(native_f32_to_i32(level));
}

}  // namespace ostwend::audio

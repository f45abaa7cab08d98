/*
 * Turns one port's MIDI bytes into changes to its channels and to the voices sounding on them.
 * run_port_messages cuts the stream into messages and hands each to a handler, which records the
 * new setting in the channel. From there two paths lead to the voices: changed values go through
 * apply_voice_update, which recomputes the parameters of matching voices, while note ends, pedal
 * releases and the mass-off events go through channel_event, which moves or frees voices and
 * collects key-offs in key_off_mask. Both work on the shared Hsyn. A bank must be attached before
 * a program change can mark a program as selected.
 */
#include "audio/voice_controls.hpp"

#include "audio/hsyn.hpp"
#include "audio/saturate.hpp"
#include "audio/note_admission.hpp"
#include "audio/spu.hpp"
#include "audio/voice_lifecycle.hpp"

#include <algorithm>

namespace ostwend::audio {
namespace {

// Stretches 0..127 so that the top value becomes 128, which lets later shifts and divisions by 128
// reach full scale exactly. Values up to 126 come out unchanged: 126 gives 126, 127 gives 128.
std::uint64_t scaled(std::uint8_t v) { return (std::uint64_t{v} * 0x408180) >> 22; }

// Centres the pan on 64: 64 gives 0, 2 gives -62 and 127 gives 63. Inputs 0 and 1 both give -63,
// and so does anything above 191; 128..191 pass through as 64..127.
std::int64_t pan_from(std::uint8_t v) { return (v >= 2 && v <= 191) ? std::int64_t{v} - 64 : -63; }

// Null when the voice has no bank, its program number lies past the end of the bank, or that entry
// is empty.
const data::sound::HdProgram* program_of(const VoiceParameters& p) {
    if (!p.bank || p.program >= p.bank->programs.size() || !p.bank->programs[p.program]) return nullptr;
    return &*p.bank->programs[p.program];
}


void send_to_channel(Hsyn& hsyn, unsigned port, unsigned channel, const VoiceUpdate& update) {
    apply_voice_update(hsyn, port, channel, VoiceSelector{}, update);
}

// Writes at once through the target, unlike key-offs, which channel_event only gathers in
// key_off_mask. A null target makes it do nothing.
void force_silence(RegisterAccess* target, unsigned voice) {
    // Only all-sound-off and exclusive-group events ask for it, and both carry a register target.
    if (target) target->write_param(voice_register(0x04, voice), FORCED_SILENCE_ADSR2);
}

// Remembers the key as the portamento source unless the source is 255, which control 65 uses for
// portamento off. Whether the damper is down travels inside the event, because channel_event reads
// the pedal from there and not from the channel.
void note_off(Hsyn& hsyn, unsigned port, unsigned channel, std::uint8_t key, std::uint64_t note_id) {
    HsynChannel& ch = hsyn.ports[port].channels[channel];
    if (ch.portamento_source < 129) ch.portamento_source = key;
    channel_event(hsyn, port, channel, note_off_event(key, ch.damper != 0, note_id), nullptr);
}

// The program number is stored even if it can't be played; program_selected tells whether it can.
// That takes an attached bank, bank select 0 and an existing program with at least one split.
// Voices already sounding are not touched.
void program_change(Hsyn& hsyn, unsigned port, unsigned channel, std::uint8_t program) {
    HsynPort& p = hsyn.ports[port];
    HsynChannel& ch = p.channels[channel];
    ch.program = program;
    ch.program_selected = p.bank && ch.bank_select == 0 && program < p.bank->programs.size() &&
                          p.bank->programs[program] && p.bank->programs[program]->split_count != 0;
}

// Stores the values in the channel named by the low four bits of the second byte and updates no
// sounding voice. The bend stays a raw 14-bit number with its centre at 8192, so low byte 0 and
// high byte 64 store 8192, unlike the signed bends elsewhere.
void per_note_override(Hsyn& hsyn, unsigned port, std::span<const std::uint8_t, 4> d) {
    HsynChannel& ch = hsyn.ports[port].channels[d[1] & 0x0F];
    switch (d[0]) {
    case 0: ch.expression_override = d[2]; break;
    case 1: ch.pan_override = d[2]; break;
    case 2: ch.bend_override = std::int64_t{d[3]} * 128 + d[2]; break;
    default: break;
    }
}

// Handles notes that carry their own id, and expression, pan or bend changes aimed at such notes.
// Type 0x10 starts or ends a note, with a velocity of 0 meaning its end; types 0 to 2 change
// voices only and leave the channel's own settings as they were.
void extended_note(Hsyn& hsyn, unsigned port, std::span<const std::uint8_t, 6> d, RegisterAccess& target) {
    const unsigned channel = d[1] & 0x0F;
    if (d[0] == 0x10) {
        const auto key = static_cast<std::uint8_t>(d[2] & 0x7F);
        if (d[4] != 0) admit_note(hsyn, port, channel, key, d[4], d[3], target);
        else note_off(hsyn, port, channel, key, d[3]);
        return;
    }
    if (d[0] > 2) return;
    // The key is compared only if bit 7 of the key byte and bit 4 of the channel byte are both
    // clear; setting either one selects by note id alone.
    const VoiceSelector selector{.all = false,
                                 .note_id = d[3],
                                 .key = d[2],
                                 .key_matters = (d[2] & 0x80) == 0 && (d[1] & 0x10) == 0};
    const HsynChannel& ch = hsyn.ports[port].channels[channel];
    VoiceUpdate update;
    // The factor 33027 / 32768 gives the same result as scaled() for 0..127, so 127 becomes 128.
    // The channel volume goes along because the voice's level is recomputed from volume and
    // expression together.
    if (d[0] == 0) {
        update = {.kind = UPDATE_EXPRESSION, .value = ((std::int64_t{d[4]} * 33027) >> 15) & 0xFF, .volume = ch.volume};
    } else if (d[0] == 1) {
        update = {.kind = UPDATE_PAN, .value = pan_from(d[4]), .mono = hsyn.mono};
    } else {
        update = {.kind = UPDATE_BEND,
                  .value = static_cast<std::int16_t>(static_cast<std::uint16_t>(d[4] + d[5] * 128 - 8192))};
    }
    apply_voice_update(hsyn, port, channel, selector, update);
}

}  // namespace

// Applies one change to one voice and returns false only when a modulation change finds no program
// behind the voice; apply_voice_update then stops that voice.
bool update_voice_parameter(VoiceParameters& p, const VoiceUpdate& u) {
    switch (u.kind) {
    case UPDATE_EXPRESSION:
        p.expression = static_cast<std::uint16_t>(u.value);
        [[fallthrough]];
    case UPDATE_VOLUME:
        // Channel volume and expression both reach 128, and 128 * 128 is 1 << 14, so at full
        // settings the level equals the voice's own volume. With the channel volume at 64 it is
        // half of that. A plain volume change uses the expression the voice already holds.
        p.level = static_cast<std::uint16_t>((u.volume * p.volume * p.expression) >> 14);
        return true;
    case UPDATE_BEND:
        // A noise voice takes no bend, but it isn't broken, so the answer is still true.
        if (sample_kind(p.sample_entry) == SAMPLE_KIND_NOISE) return true;
        // Each direction has its own range. A bend of -8192 gives the whole low range, 4096 gives
        // half the high range, and 8191, the highest wheel position, falls just short of all of
        // it.
        p.bend_offset = static_cast<std::int32_t>(u.value * (u.value < 0 ? p.split.bend_range_low : p.split.bend_range_high) / 8192);
        return true;
    case UPDATE_PAN:
        apply_voice_pan(p, static_cast<std::int32_t>(std::max<std::int64_t>(u.value, -191)), u.mono);
        return true;
    case UPDATE_MODULATION: {
        const data::sound::HdProgram* program = program_of(p);
        if (!program) return false;
        // The modulated depths are worked out from the unmodulated ones every time, so repeated
        // changes don't add up and a value of 0 restores the base depth. The program's MIDI depth
        // is signed and may lower the result. With a pitch depth of 100, a value of 64 adds 50.
        // Breath drives the amplitude depths, the modulation wheel the pitch depths.
        for (std::size_t i = 0; i < 2; ++i) {
            if (u.from_breath)
                p.amp_depth_modulated[i] =
                    saturate8(p.amp_depth[i] + static_cast<std::int8_t>(program->lfo[i].midi_amp_depth) * u.value / 128);
            else
                p.pitch_depth_modulated[i] = saturate16(
                    p.pitch_depth[i] + static_cast<std::int16_t>(program->lfo[i].midi_pitch_depth) * u.value / 128);
        }
        return true;
    }
    default: return true;
    }
}

// Offers the update to each voice in the channel's lists that still has parameters and passes the
// selector. A default selector, as send_to_channel uses, is meant for the whole channel.
void apply_voice_update(Hsyn& hsyn, unsigned port, unsigned channel, const VoiceSelector& selector,
                        const VoiceUpdate& update) {
    // A copy: an update that finds a broken voice frees it, which edits the lists.
    const auto lists = hsyn.ports[port].channel_voices[channel];
    for (const VoiceList& list : lists)
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint8_t v = list[i];
            VoiceSlot& slot = hsyn.slots[v];
            if (!slot.params) continue;
            if (!selector.all) {
                // Note id 127 stands for any id, leaving the key as the only test, and that only
                // if it matters. Otherwise the id must match, and the key too where it matters.
                if (selector.note_id == 127) {
                    if (selector.key_matters && slot.key != selector.key) continue;
                } else if (slot.note_id != selector.note_id || (selector.key_matters && slot.key != selector.key)) {
                    continue;
                }
            }
            if (!update_voice_parameter(*slot.params, update)) stop_broken_voice(hsyn, v);
        }
}

// Works in two stages: it copies the channel's voices into a view, lets select_voice_actions
// decide from that view, and then carries the actions out. Deciding first matters because routing
// and freeing voices edit the very lists the view was made from. The target is needed only for
// forced silence and may be null otherwise.
void channel_event(Hsyn& hsyn, unsigned port, unsigned channel, std::uint64_t event, RegisterAccess* target) {
    const auto& lists = hsyn.ports[port].channel_voices[channel];
    ChannelVoiceView view;
    for (std::size_t l = 0; l < 3; ++l) {
        view.counts[l] = static_cast<std::uint8_t>(lists[l].size());
        for (std::size_t i = 0; i < lists[l].size(); ++i) {
            const std::uint8_t v = lists[l][i];
            const VoiceSlot& s = hsyn.slots[v];
            view.lists[l][i] = {.voice = v,
                                .note = static_cast<std::uint32_t>(s.key),
                                .note_id = static_cast<std::uint32_t>(s.note_id),
                                .flags = s.flags,
                                .linked = s.params.has_value(),
                                .linked_channel = s.params ? s.params->sample.group : std::uint8_t{0}};
        }
    }
    // The event packs its kind in bits 0..7, a key or exclusive group in bits 8..15, the pedal
    // state in bit 16 and the note id in bits 32..39. For an exclusive group event, the request's
    // channel field carries the group number instead of the channel.
    const auto kind = static_cast<std::uint8_t>(event & 0xFF);
    const VoiceRequest request{.kind = kind,
                               .channel = static_cast<std::uint8_t>(kind == EVENT_EXCLUSIVE_GROUP ? (event >> 8) & 0xFF
                                                                                                 : channel),
                               .sustain_down = ((event >> 16) & 1u) != 0,
                               .note = kind == EVENT_NOTE_OFF ? static_cast<std::uint32_t>((event >> 8) & 0xFF) : 255,
                               .note_id = kind == EVENT_NOTE_OFF ? static_cast<std::uint32_t>((event >> 32) & 0xFF)
                                                                 : 255};
    const VoiceActionList actions = select_voice_actions(request, view);
    for (std::size_t i = 0; i < actions.count && actions.actions[i].action != ACTION_END; ++i) {
        const VoiceAction& a = actions.actions[i];
        VoiceSlot& s = hsyn.slots[a.voice];
        // Voices are split into two words of 24 bits, one a core: voice 30 is bit 6 of word 1.
        const std::uint32_t bit = 1u << (a.voice % 24);
        switch (a.action) {
        case ACTION_HOLD:
            s.flags = (s.flags & ~VOICE_STATE_MASK) | VOICE_STATE_HELD;
            route_voice(hsyn, a.voice, 1);
            break;
        case ACTION_RELEASE:
            s.flags = (s.flags & ~VOICE_STATE_MASK) | VOICE_STATE_RELEASED;
            // For a release the flag asks for the LFOs that start at key-off to be told of it; in
            // the two freeing actions below the same flag asks for forced silence instead.
            if (a.flag && s.params) {
                if (s.params->pitch_lfo.key_off_start) modulator_note_off(s.params->pitch_lfo);
                if (s.params->amp_lfo.key_off_start) modulator_note_off(s.params->amp_lfo);
            }
            hsyn.key_off_mask[a.voice / 24] |= bit;
            route_voice(hsyn, a.voice, 2);
            break;
        case ACTION_KEY_OFF_AND_FREE:
            hsyn.key_off_mask[a.voice / 24] |= bit;
            if (a.flag) force_silence(target, a.voice);
            free_voice(hsyn, a.voice, true);
            break;
        // Differs from the action above only in leaving key_off_mask alone.
        case ACTION_FREE:
            if (a.flag) force_silence(target, a.voice);
            free_voice(hsyn, a.voice, true);
            break;
        default: break;
        }
    }
}

// Stores a controller in its channel and passes it on to the sounding voices only if the stored
// value really changes, so repeated messages cost no voice updates. The comparison uses the
// converted value: a pan going from 0 to 1 stays at -63 and sends nothing.
void control_change(Hsyn& hsyn, unsigned port, unsigned channel, std::uint8_t controller, std::uint8_t value,
                    RegisterAccess& target) {
    HsynChannel& ch = hsyn.ports[port].channels[channel];
    const std::uint64_t s = scaled(value);
    switch (controller) {
    // Takes effect at the next program change, which checks it; the current selection stays as it
    // is.
    case 0: ch.bank_select = value; break;
    case 1:
        if (ch.modulation != s) {
            ch.modulation = s;
            send_to_channel(hsyn, port, channel, {.kind = UPDATE_MODULATION, .value = static_cast<std::int64_t>(s)});
        }
        break;
    case 2:
        if (ch.breath != s) {
            ch.breath = s;
            send_to_channel(hsyn, port, channel,
                            {.kind = UPDATE_MODULATION, .value = static_cast<std::int64_t>(s), .from_breath = true});
        }
        break;
    case 5: ch.portamento_time = std::uint64_t{value} * 20; break;
    case 7:
        if (ch.volume != (s & 0xFF)) {
            ch.volume = s & 0xFF;
            send_to_channel(hsyn, port, channel, {.kind = UPDATE_VOLUME, .volume = ch.volume});
        }
        break;
    case 10:
        if (ch.pan != pan_from(value)) {
            ch.pan = pan_from(value);
            send_to_channel(hsyn, port, channel, {.kind = UPDATE_PAN, .value = ch.pan, .mono = hsyn.mono});
        }
        break;
    case 11:
        if (ch.expression != (s & 0xFF)) {
            ch.expression = s & 0xFF;
            send_to_channel(hsyn, port, channel,
                            {.kind = UPDATE_EXPRESSION, .value = static_cast<std::int64_t>(ch.expression),
                             .volume = ch.volume});
        }
        break;
    // Any value other than 0 counts as pedal down. The release event is sent only on the step from
    // down to up, so a repeated 0 does nothing.
    case 64: {
        const std::uint64_t old = ch.damper;
        ch.damper = value;
        if (value == 0 && old != 0) channel_event(hsyn, port, channel, EVENT_DAMPER_RELEASED, nullptr);
        break;
    }
    // The source is 255 with portamento off, 128 when it is on but no key has been recorded, and a
    // key number after a note-off. Switching on again while on keeps the recorded key.
    case 65:
        if (value == 0) ch.portamento_source = 255;
        else if (ch.portamento_source == 255) ch.portamento_source = 128;
        break;
    case 120: channel_event(hsyn, port, channel, EVENT_ALL_SOUND_OFF, &target); break;
    case 121: {
        // The pedal and bend are put back by hand, the rest by replaying controllers through this
        // same function. The list holds no 121, so the recursion ends after one level. Volume and
        // expression return to 128 and pan to 0; bank select and portamento time are left alone.
        const std::uint64_t old_damper = ch.damper;
        ch.damper = 0;
        if (old_damper != 0) channel_event(hsyn, port, channel, EVENT_DAMPER_RELEASED, nullptr);
        if (ch.bend != 0) {
            ch.bend = 0;
            send_to_channel(hsyn, port, channel, {.kind = UPDATE_BEND, .value = 0});
        }
        constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 6> RESET = {
            {{2, 0}, {1, 0}, {7, 127}, {10, 64}, {11, 127}, {65, 0}}};
        for (const auto& [c, v] : RESET) control_change(hsyn, port, channel, c, v, target);
        break;
    }
    case 123: channel_event(hsyn, port, channel, EVENT_ALL_NOTES_OFF, nullptr); break;
    default: break;
    }
}

// Every message needs its own status byte, since no running status is kept. A message cut short by
// the end of the bytes is dropped and ends the call; nothing is carried over to the next one.
void run_port_messages(Hsyn& hsyn, unsigned port, std::span<const std::uint8_t> bytes, RegisterAccess& target) {
    std::size_t at = 0;
    // The position never passes the end, so the unsigned subtraction can't wrap.
    const auto have = [&](std::size_t n) { return bytes.size() - at >= n; };
    while (at < bytes.size()) {
        const std::uint8_t status = bytes[at++];
        const unsigned channel = status & 0x0F;
        switch (status >> 4) {
        case 0x8:
            if (!have(1)) return;
            note_off(hsyn, port, channel, bytes[at], 255);
            at += 1;
            break;
        case 0x9:
            if (!have(2)) return;
            if (bytes[at + 1] != 0) admit_note(hsyn, port, channel, bytes[at], bytes[at + 1], 255, target);
            else note_off(hsyn, port, channel, bytes[at], 255);
            at += 2;
            break;
        // Key pressure has no effect, but its two bytes must be skipped to stay in step with the
        // stream; channel pressure below likewise skips its one.
        case 0xA:
            if (!have(2)) return;
            at += 2;
            break;
        case 0xB:
            if (!have(2)) return;
            control_change(hsyn, port, channel, bytes[at], bytes[at + 1], target);
            at += 2;
            break;
        case 0xC:
            if (!have(1)) return;
            program_change(hsyn, port, channel, bytes[at]);
            at += 1;
            break;
        case 0xD:
            if (!have(1)) return;
            at += 1;
            break;
        case 0xE: {
            if (!have(2)) return;
            // Low seven bits come first. Bytes 0 and 64 give the centre, 0; 0 and 0 give -8192;
            // 127 and 127 give 8191.
            const auto value =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at + 1] * 128 + bytes[at] - 8192));
            at += 2;
            HsynChannel& ch = hsyn.ports[port].channels[channel];
            if (ch.bend != value) {
                ch.bend = value;
                send_to_channel(hsyn, port, channel, {.kind = UPDATE_BEND, .value = value});
            }
            break;
        }
        default:
            // System exclusive data is skipped through its closing 0xF7, and without one the
            // remaining bytes are dropped. Other bytes that match no case, stray data bytes
            // included, are passed over one at a time.
            if (status == 0xF0) {
                const auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), 0xF7);
                if (end == bytes.end()) return;
                at = static_cast<std::size_t>(end - bytes.begin()) + 1;
            } else if (status == 0xF9) {
                if (!have(4)) return;
                per_note_override(hsyn, port, std::span<const std::uint8_t, 4>{bytes.data() + at, 4});
                at += 4;
            } else if (status == 0xFD) {
                if (!have(6)) return;
                extended_note(hsyn, port, std::span<const std::uint8_t, 6>{bytes.data() + at, 6}, target);
                at += 6;
            }
            break;
        }
    }
}

void all_notes_off(Hsyn& hsyn, unsigned port) {
    for (unsigned ch = 0; ch < 16; ++ch) channel_event(hsyn, port, ch, EVENT_ALL_NOTES_OFF, nullptr);
}

void all_sound_off(Hsyn& hsyn, unsigned port, RegisterAccess& target) {
    for (unsigned ch = 0; ch < 16; ++ch) channel_event(hsyn, port, ch, EVENT_ALL_SOUND_OFF, &target);
}

void reset_all_controllers(Hsyn& hsyn, unsigned port) {
    for (unsigned ch = 0; ch < 16; ++ch) {
        RegisterRecorder recorder;  // the reset's register traffic must not reach the sound processor
        control_change(hsyn, port, ch, 121, 0, recorder);
    }
}

// The channels keep their program numbers but lose their selection, which was checked against the
// previous bank. Each needs a new program change before program_selected can be true again.
void attach_port_bank(Hsyn& hsyn, unsigned port, std::shared_ptr<const data::sound::HdBank> bank,
                      std::uint32_t sample_base) {
    HsynPort& p = hsyn.ports[port];
    p.priority_offset = 0;
    p.bank = std::move(bank);
    p.sample_base = sample_base;
    for (HsynChannel& ch : p.channels) ch.program_selected = false;
}

}  // namespace ostwend::audio

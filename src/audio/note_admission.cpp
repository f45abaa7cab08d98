/*
 * Tries to give a voice to each sample layer that matches a played key and velocity. admit_note
 * walks the program's splits, their sample sets and samples, makes room under the port's voice
 * limit, then asks allocate for a voice and fills its slot. allocate goes from the least to the
 * most audible loss: a free voice, one that reclaim_scan finds finished, a sounding one, and last
 * one still pending. Lists, slots and key-off masks in Hsyn are the shared state, and a voice
 * taken from another note passes through free_voice before its slot is filled again.
 */
#include "audio/note_admission.hpp"

#include "audio/hsyn.hpp"
#include "audio/spu.hpp"
#include "audio/voice_controls.hpp"

#include <tuple>

namespace ostwend::audio {
namespace {

using data::sound::HdBank;
using data::sound::HdSample;

constexpr std::uint32_t state_of(const VoiceSlot& s) { return (s.flags & VOICE_STATE_MASK) >> 8; }

// Zero means no preference; otherwise bit 0 admits core 0 and bit 1 admits core 1.
bool core_allowed(std::uint8_t core_bits, unsigned core) {
    return core_bits == 0 || ((core_bits >> core) & 1u) != 0;
}

// For 0 and 3 the core with more free voices wins, core 0 on a tie, so the chosen list is empty
// only when both are. take_free therefore needs no second try on the other core.
unsigned choose_core(const Hsyn& hsyn, std::uint8_t core_bits) {
    if (core_bits == 1) return 0;
    if (core_bits == 2) return 1;
    return hsyn.free_voices[1].size() > hsyn.free_voices[0].size() ? 1 : 0;
}

std::optional<unsigned> take_free(Hsyn& hsyn, unsigned core) {
    VoiceList& list = hsyn.free_voices[core];
    if (list.empty()) return std::nullopt;
    const unsigned v = list.back();
    list.pop_back();
    return v;
}

// The once-per-tick scan for finished voices; true when it freed any.
bool reclaim_scan(Hsyn& hsyn, RegisterAccess& target) {
    if (!hsyn.reclaim_armed) return false;
    // Cleared before the scan, so later notes skip the register reads until the flag is armed
    // again.
    hsyn.reclaim_armed = false;
    VoiceList collected;
    for (unsigned core = 0; core < 2; ++core) {
        const std::uint32_t ends = target.read_switch(static_cast<std::uint16_t>(0x1700 | core));
        const VoiceList& sounding = hsyn.sounding_voices[core];
        for (std::size_t i = sounding.size(); i-- > 0;) {
            const std::uint8_t v = sounding[i];
            VoiceSlot& s = hsyn.slots[v];
            const bool ended = (ends >> (v % 24)) & 1u;
            if (state_of(s) != 0) {
                // A voice in its grace count is not judged by its level yet. With grace 2 and the
                // end bit set, two scans count it down to 0 and the third reads the level; a clear
                // end bit drops the count to 0 at once. Meanwhile the level 0x7FFF makes steal
                // prefer quieter voices of the same state and priority.
                if (s.grace > 0) {
                    s.last_level = 0x7FFF;
                    s.grace = ended ? s.grace - 1 : 0;
                    continue;
                }
                const std::uint16_t level = target.read_param(voice_register(0x05, v));
                s.last_level = level;
                // In a non-zero state silence alone is not enough, the end bit must be set too; in
                // state 0 a zero level suffices.
                if (level == 0 && ended) collected.push_back(v);
            } else {
                const std::uint16_t level = target.read_param(voice_register(0x05, v));
                s.last_level = level;
                if (level == 0) collected.push_back(v);
            }
        }
    }
    // Freeing waits until both walks are over, so that no list can change under the index that
    // runs through it.
    for (std::size_t i = 0; i < collected.size(); ++i) free_voice(hsyn, collected[i], true);
    return !collected.empty();
}

// Picks the lowest key among voices that are not marked free and do not outrank the new note; an
// equal priority may be taken. With by_state the state counts first: (0, 90, 500) goes before (1,
// 10, 0). Core 1 is searched before core 0, each list from its back, and the strict comparison
// keeps the first one met among equals.
std::optional<unsigned> steal(Hsyn& hsyn, const std::array<VoiceList, 2>& lists, std::uint8_t core_bits,
                              std::uint16_t priority, bool by_state) {
    std::optional<unsigned> victim;
    std::tuple<std::uint32_t, std::uint16_t, std::uint16_t> best{};
    for (const unsigned core : {1u, 0u}) {
        if (!core_allowed(core_bits, core)) continue;
        const VoiceList& list = lists[core];
        for (std::size_t i = list.size(); i-- > 0;) {
            const std::uint8_t v = list[i];
            const VoiceSlot& s = hsyn.slots[v];
            if (s.free_mark != 0 || static_cast<std::uint16_t>(s.priority) > priority) continue;
            const auto key = by_state ? std::make_tuple(state_of(s), static_cast<std::uint16_t>(s.priority),
                                                        static_cast<std::uint16_t>(s.last_level))
                                      : std::make_tuple(0u, static_cast<std::uint16_t>(s.priority), std::uint16_t{0});
            if (!victim || key < best) {
                victim = v;
                best = key;
            }
        }
    }
    return victim;
}

// The port-limit victim: released voices first, then the lowest priority, the last visited among equals.
std::optional<unsigned> port_limit_victim(const Hsyn& hsyn, unsigned port, std::uint16_t priority) {
    std::optional<unsigned> victim;
    std::pair<int, std::uint16_t> best{};
    for (const auto& lists : hsyn.ports[port].channel_voices)
        for (std::size_t l = 0; l < 3; ++l)
            for (std::size_t i = 0; i < lists[l].size(); ++i) {
                const std::uint8_t v = lists[l][i];
                const auto p = static_cast<std::uint16_t>(hsyn.slots[v].priority);
                if (p > priority) continue;
                // List 2 ranks ahead of the others whatever the priority: for a new note at 80, a
                // voice there at 60 is chosen over one at 5 in list 0.
                const std::pair<int, std::uint16_t> key{l == 2 ? 0 : 1, p};
                if (!victim || key <= best) {
                    victim = v;
                    best = key;
                }
            }
    return victim;
}

std::optional<unsigned> allocate(Hsyn& hsyn, std::uint8_t core_bits, std::uint16_t priority, RegisterAccess& target) {
    if (auto v = take_free(hsyn, choose_core(hsyn, core_bits))) return v;
    if (reclaim_scan(hsyn, target))
        if (auto v = take_free(hsyn, choose_core(hsyn, core_bits))) return v;
    if (auto v = steal(hsyn, hsyn.sounding_voices, core_bits, priority, true)) {
        // A stolen sounding voice must also be keyed off. The masks hold 24 voices per core, so
        // voice 30 is bit 6 of mask 1.
        hsyn.key_off_mask[*v / 24] |= 1u << (*v % 24);
        free_voice(hsyn, *v, false);
        return v;
    }
    // A pending voice has not been keyed on yet, so it gets no key-off bit. Its state and level
    // tell nothing useful, and only the priority is compared.
    if (auto v = steal(hsyn, hsyn.pending_voices, core_bits, priority, false)) {
        free_voice(hsyn, *v, false);
        return v;
    }
    return std::nullopt;
}

}  // namespace

void admit_note(Hsyn& hsyn, unsigned port, unsigned channel, std::uint8_t key, std::uint8_t velocity,
                std::uint8_t note_id, RegisterAccess& target) {
    HsynPort& p = hsyn.ports[port];
    const HsynChannel& ch = p.channels[channel];
    if (!ch.program_selected) return;
    // Programs are only selected while the port has a bank holding them.
    const std::shared_ptr<const HdBank> bank = p.bank;
    if (!bank || ch.program >= bank->programs.size() || !bank->programs[ch.program]) return;
    const data::sound::HdProgram& program = *bank->programs[ch.program];
    // A copy, so that every layer of the note sees the same channel values even if a group event
    // changes the live channel in between.
    const HsynChannel snapshot = ch;
    bool started = false;
    const std::size_t split_count = std::min<std::size_t>(program.split_count, program.splits.size());
    for (std::size_t si = 0; si < split_count; ++si) {
        const data::sound::HdSplit& split = program.splits[si];
        // Read as unsigned, an index of -1 becomes 65535 and normally fails the size test below
        // instead of indexing backwards.
        const auto set_index = static_cast<std::uint16_t>(split.sample_set);
        if (key < (split.key_low & 0x7F) || key > (split.key_high & 0x7F)) continue;
        if (set_index >= bank->sample_sets.size() || !bank->sample_sets[set_index]) continue;
        const data::sound::HdSampleSet& set = *bank->sample_sets[set_index];
        if (velocity < set.velocity_low || velocity > set.velocity_high) continue;
        for (const std::int16_t raw_index : set.samples) {
            const auto sample_index = static_cast<std::uint16_t>(raw_index);
            if (sample_index >= bank->samples.size() || !bank->samples[sample_index]) continue;
            const HdSample& sample = *bank->samples[sample_index];
            // A sample record's range is a velocity range (its bit 7 switches a cross-fade on).
            if (velocity < (sample.velocity_low & 0x7F) || velocity > (sample.velocity_high & 0x7F)) continue;
            const auto vag_index = static_cast<std::uint16_t>(sample.vag_index);
            // The default for a sample whose index lies outside the bank's table: a noise voice
            // with rate 0. An index inside the table must lead to a usable entry, or the layer is
            // skipped.
            std::uint64_t entry = std::uint64_t{SAMPLE_KIND_NOISE} << 56;
            std::uint16_t sample_rate = 0;
            if (vag_index < bank->vag_infos.size()) {
                const auto& vag = bank->vag_infos[vag_index];
                if (!vag || vag->offset == 0xFFFFFFFF || vag->reserved == SAMPLE_KIND_NOISE) continue;
                entry = vag_entry(*vag);
                sample_rate = vag->sample_rate;
            }
            const bool has_data = sample_kind(entry) != SAMPLE_KIND_NOISE;

            // Sent before the voice count is tested, so that any voice the event frees already
            // counts as room.
            if (sample.group != 0)
                channel_event(hsyn, port, channel, EVENT_EXCLUSIVE_GROUP | std::uint64_t{sample.group} << 8, &target);

            const auto priority = static_cast<std::uint16_t>(sample.priority + p.priority_offset);
            if (p.voice_count >= p.voice_limit) {
                const auto victim = port_limit_victim(hsyn, port, priority);
                // Without a victim the whole note ends here, while a layer that merely finds no
                // voice in allocate is skipped and the next one tried.
                if (!victim) return;
                hsyn.key_off_mask[*victim / 24] |= 1u << (*victim % 24);
                // The key-off only waits in the mask, whereas this write reaches the voice's
                // envelope register at once.
                target.write_param(voice_register(0x04, *victim), FORCED_SILENCE_ADSR2);
                free_voice(hsyn, *victim, true);
            }
            const std::uint8_t core_bits = (sample.spu_attributes >> 4) & 3u;
            const auto voice = allocate(hsyn, core_bits, priority, target);
            if (!voice) continue;

            VoiceSlot& slot = hsyn.slots[*voice];
            // The slot still holds the parameters of its previous note, so the phase must be read
            // before they are replaced below. A slot without any counts as normal.
            const VoiceStart start{.previous_phase_normal = slot.params ? slot.params->phase_normal : true,
                                   .velocity_curve = set.velocity_curve,
                                   .has_sample_data = has_data,
                                   .mono = hsyn.mono};
            VoiceParameters params =
                prepare_voice_parameters(program, split, sample, snapshot, key, velocity, start, hsyn.random_seed);
            if (params.pitch_lfo.period_rounds_to_zero || params.amp_lfo.period_rounds_to_zero)
                hsyn.short_modulation_period_met = true;
            params.sample_entry = entry;
            params.sample_rate = sample_rate;
            params.sample_base = p.sample_base;
            params.last_pitch_offset = has_data ? 0x7FFFFFFF : 0;
            params.last_volume_left = params.last_volume_right = 0xFFFF;
            params.program = static_cast<std::uint32_t>(snapshot.program);
            // The voice shares ownership of the bank, which keeps the bank alive if the port drops
            // it while the note sounds.
            params.bank = bank;
            slot.params = std::move(params);
            // Assigned, not merged, so no flag of the slot's previous note survives.
            slot.flags = slot.params->portamento_direction | VOICE_FLAG_KEY_ON_PENDING | VOICE_STATE_KEYED;
            slot.priority = priority;
            slot.key = key;
            slot.note_id = note_id;
            slot.free_mark = 0;
            slot.last_level = 0;
            slot.owner_port = slot.port = port;
            slot.channel = channel;
            slot.routed = true;
            ++p.voice_count;
            p.channel_voices[channel][0].push_front(static_cast<std::uint8_t>(*voice));
            // Being in the pending list hides the voice from reclaim_scan, and allocate turns to
            // it only when no sounding voice can be taken.
            hsyn.pending_voices[*voice / 24].push_front(static_cast<std::uint8_t>(*voice));
            started = true;
        }
    }
    // The overrides serve one note: the started voices took them from the snapshot, and the live
    // channel goes back to -1 and 255. A note that started nothing leaves them for the next.
    if (started) {
        HsynChannel& live = p.channels[channel];
        live.bend_override = -1;
        live.expression_override = 255;
        live.pan_override = 255;
    }
}

}  // namespace ostwend::audio

#include "audio/voice_playback.hpp"

#include "audio/hsyn.hpp"
#include "audio/spu.hpp"

#include <algorithm>

namespace ostwend::audio {
namespace {

const data::sound::HdProgram* voice_program(const VoiceParameters& p) {
    if (!p.bank || p.program >= p.bank->programs.size() || !p.bank->programs[p.program]) return nullptr;
    return &*p.bank->programs[p.program];
}

std::int32_t key_scale(std::uint8_t scale, std::uint8_t centre, std::int32_t note) {
    return static_cast<std::int8_t>(scale) * (note - centre) / 6;
}

// Writes the pitch when the offset changed; false when the voice's program is gone.
bool write_pitch(VoiceParameters& p, unsigned voice, RegisterAccess& target) {
    const std::int32_t offset = voice_pitch_offset(p);
    if (offset == p.last_pitch_offset) return true;
    const data::sound::HdProgram* program = voice_program(p);
    if (!program) return false;
    p.last_pitch_offset = offset;
    target.write_param(voice_register(0x02, voice),
                       voice_pitch_register(*program, p.split, p.sample, p.sample_rate, p.note, offset));
    return true;
}

void write_volume(VoiceParameters& p, std::uint64_t port_level, unsigned voice, RegisterAccess& target) {
    const auto [left, right] = voice_volume_words(p, port_level);
    if (left == p.last_volume_left && right == p.last_volume_right) return;
    p.last_volume_left = left;
    p.last_volume_right = right;
    target.write_param(voice_register(0x00, voice), left);
    target.write_param(voice_register(0x01, voice), right);
}

}  // namespace

std::pair<std::uint16_t, std::uint16_t> voice_volume_words(const VoiceParameters& p, std::uint64_t port_level) {
    const std::int64_t base = static_cast<std::int64_t>(std::uint64_t{p.level} * (port_level & 0xFFFF) / 256);
    const std::int64_t m = p.amp_lfo.output;
    const std::int64_t d = m >= 0 ? p.amp_depth_modulated[0] : p.amp_depth_modulated[1];
    const std::int64_t f = m * d / 128 + 0x4000;
    std::int64_t g = f * base / 16384;
    if (g < 0) g = 0;
    auto left = static_cast<std::uint16_t>(std::min<std::int64_t>((g * p.left_gain) >> 7, 0x3FFF));
    auto right = static_cast<std::uint16_t>(std::min<std::int64_t>((g * p.right_gain) >> 7, 0x3FFF));
    if (!p.phase_normal) {
        left = static_cast<std::uint16_t>(-left & 0x7FFF);
        right = static_cast<std::uint16_t>(-right & 0x7FFF);
    }
    return {left, right};
}

std::int32_t voice_pitch_offset(const VoiceParameters& p) {
    const std::int64_t out = p.pitch_lfo.output;
    const std::int64_t depth = out >= 0 ? p.pitch_depth_modulated[0] : p.pitch_depth_modulated[1];
    return static_cast<std::int32_t>(out * depth / 16384 + p.portamento_offset / 16 + p.bend_offset);
}

void start_voice(Hsyn& hsyn, unsigned voice, RegisterAccess& target) {
    VoiceSlot& slot = hsyn.slots[voice];
    VoiceParameters& p = *slot.params;
    const unsigned core = voice / 24;
    const std::uint32_t bit = 1u << (voice % 24);
    const auto prefix = static_cast<std::uint16_t>((voice % 24) << 1 | core);
    write_volume(p, hsyn.ports[slot.port & 3].level, voice, target);

    if (sample_kind(p.sample_entry) == SAMPLE_KIND_NOISE) {
        target.write_core_attr(static_cast<std::uint16_t>(0x0008 | core),
                               static_cast<std::uint16_t>(std::clamp(p.note, 0, 63)));
        hsyn.noise_mask[core] |= bit;
    } else {
        hsyn.noise_mask[core] &= ~bit;
        if (!write_pitch(p, voice, target)) {
            stop_broken_voice(hsyn, voice);
            return;
        }
        target.write_address(static_cast<std::uint16_t>(0x2040 | prefix),
                             static_cast<std::uint32_t>(p.sample_entry) + p.sample_base);
        const auto& s = p.sample;
        const auto a1 = static_cast<std::uint16_t>(s.adsr1);
        const auto a2 = static_cast<std::uint16_t>(s.adsr2);
        const std::int32_t attack =
            std::clamp(((a1 >> 8) & 0x7F) + key_scale(s.key_follow_attack, s.key_follow_attack_center, p.note), 0, 127);
        const std::int32_t decay =
            std::clamp(((a1 >> 4) & 0x0F) + key_scale(s.key_follow_decay, s.key_follow_decay_center, p.note), 0, 15);
        const std::int32_t sustain_level = std::clamp(
            (a1 & 0x0F) + key_scale(s.key_follow_sustain_level, s.key_follow_sustain_level_center, p.note), 0, 15);
        target.write_param(voice_register(0x03, voice),
                           static_cast<std::uint16_t>((a1 & 0x8000) | attack << 8 | decay << 4 | sustain_level));
        const std::int32_t sustain_rate = std::clamp(
            ((a2 >> 6) & 0x7F) + key_scale(s.key_follow_sustain, s.key_follow_sustain_center, p.note), 0, 127);
        const std::int32_t release =
            std::clamp((a2 & 0x1F) + key_scale(s.key_follow_release, s.key_follow_release_center, p.note), 0, 31);
        target.write_param(voice_register(0x04, voice),
                           static_cast<std::uint16_t>((a2 & 0xE020) | sustain_rate << 6 | release));
    }
    target.write_switch(static_cast<std::uint16_t>(0x1400 | core), hsyn.noise_mask[core]);
    // Mask order dry left, dry right, wet left, wet right; sample mix bits 0..3 in the same order.
    constexpr std::array<std::uint16_t, 4> MASK_REGISTERS = {0x1800, 0x1A00, 0x1900, 0x1B00};
    for (std::size_t m = 0; m < 4; ++m) {
        auto& mask = hsyn.mix_masks[core][m];
        if ((p.sample.spu_attributes >> m) & 1u) mask |= bit;
        else mask &= ~bit;
        target.write_switch(static_cast<std::uint16_t>(MASK_REGISTERS[m] | core), mask);
    }
    hsyn.key_on_mask[core] |= bit;
    slot.flags &= ~VOICE_FLAG_KEY_ON_PENDING;
    slot.grace = 3;
}

bool refresh_voice(Hsyn& hsyn, unsigned voice, std::uint32_t end_flags, RegisterAccess& target) {
    VoiceSlot& slot = hsyn.slots[voice];
    if (!slot.params) {
        stop_broken_voice(hsyn, voice);
        return false;
    }
    if (hsyn.reclaim_armed) {
        const std::uint16_t level = target.read_param(voice_register(0x05, voice));
        const bool ended = (end_flags >> (voice % 24)) & 1u;
        if ((slot.flags & VOICE_STATE_MASK) != VOICE_STATE_RELEASED) {
            if (slot.grace > 0) {
                slot.grace = ended ? slot.grace - 1 : 0;
            } else if (level == 0 && ended) {
                free_voice(hsyn, voice, true);
                return false;
            }
        } else if (level == 0) {
            free_voice(hsyn, voice, true);
            return false;
        }
    }
    VoiceParameters& p = *slot.params;
    if (sample_kind(p.sample_entry) != SAMPLE_KIND_NOISE) {
        if (slot.flags & VOICE_FLAG_RISING) {
            p.portamento_offset += p.portamento_rate;
            if (p.portamento_offset >= 0) {
                p.portamento_offset = 0;
                slot.flags &= ~VOICE_FLAG_RISING;
            }
        } else if (slot.flags & VOICE_FLAG_FALLING) {
            p.portamento_offset -= p.portamento_rate;
            if (p.portamento_offset <= 0) {
                p.portamento_offset = 0;
                slot.flags &= ~VOICE_FLAG_FALLING;
            }
        }
        modulator_step(p.pitch_lfo, hsyn.random_seed);
        if (!write_pitch(p, voice, target)) {
            stop_broken_voice(hsyn, voice);
            return false;
        }
    }
    modulator_step(p.amp_lfo, hsyn.random_seed);
    write_volume(p, hsyn.ports[slot.port & 3].level, voice, target);
    return true;
}

}  // namespace ostwend::audio

#pragma once

// Synthetic HD banks for synthesizer tests: each program has one split over all keys whose sample set lists the
// program's samples; every sample has its own VAG entry at 0x100 x its index, sampled at 48 kHz.

#include "data/sound/hd_bank.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostwend::support {

struct SampleShape {
    std::uint8_t priority = 0;
    std::uint8_t group = 0;
    std::uint8_t spu_attributes = 0x03;  // bits 0-3 mix (dry left, dry right, wet left, wet right), 4-5 core
    std::int16_t adsr1 = 0x00FF;
    std::int16_t adsr2 = 0x1FC0;
    std::uint8_t lfo_attributes = 0;
    std::uint8_t base_note = 60;
    std::uint8_t velocity_low = 0;  // the range of velocities the sample answers
    std::uint8_t velocity_high = 127;
    bool noise = false;  // a VAG index past the table
};

/// Every program's two modulators have the waveform and the period in milliseconds given.
inline std::shared_ptr<const data::sound::HdBank> synth_bank(const std::vector<std::vector<SampleShape>>& programs,
                                                              std::uint8_t program_wave = 0,
                                                              std::int16_t program_period_ms = 1066) {
    auto bank = std::make_shared<data::sound::HdBank>();
    for (const auto& samples : programs) {
        data::sound::HdProgram p;
        p.split_offset = 36;
        p.split_count = 1;
        p.split_size = 20;
        p.volume = 127;
        p.pan = 64;
        p.lfo[0].wave = p.lfo[1].wave = program_wave;
        p.lfo[0].cycle = p.lfo[1].cycle = program_period_ms;
        p.lfo[0].pitch_depth = 1000;
        p.lfo[1].pitch_depth = 1000;
        data::sound::HdSplit split;
        split.sample_set = static_cast<std::int16_t>(bank->sample_sets.size());
        split.key_low = 0;
        split.key_high = 127;
        split.volume = 127;
        split.pan = 64;
        split.bend_range_low = split.bend_range_high = 256;
        p.splits.push_back(split);
        data::sound::HdSampleSet set;
        set.velocity_low = 1;
        set.velocity_high = 127;
        for (const SampleShape& shape : samples) {
            data::sound::HdSample s;
            const auto index = static_cast<std::int16_t>(bank->samples.size());
            s.vag_index = shape.noise ? 1000 : index;
            s.velocity_low = shape.velocity_low;
            s.velocity_high = shape.velocity_high;
            s.base_note = shape.base_note;
            s.pan = 64;
            s.group = shape.group;
            s.priority = shape.priority;
            s.volume = 127;
            s.adsr1 = shape.adsr1;
            s.adsr2 = shape.adsr2;
            s.lfo_attributes = shape.lfo_attributes;
            s.spu_attributes = shape.spu_attributes;
            set.samples.push_back(index);
            bank->samples.emplace_back(s);
            bank->vag_infos.emplace_back(data::sound::HdVagInfo{
                .offset = static_cast<std::uint32_t>(index) * 0x100, .sample_rate = 48000, .looped = 1, .reserved = 0});
        }
        bank->sample_sets.emplace_back(set);
        bank->programs.emplace_back(std::move(p));
    }
    return bank;
}

}  // namespace ostwend::support

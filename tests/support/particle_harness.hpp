#pragma once

// A stand-in for the particle world's render pass: 2,000 slots, emitters that spawn into them with their own
// streams (the slot search alternating front and back, the emitted count + 1 handed to the spawn), every live
// slot stepped once a frame, and the frame's draw records kept for the caller.

#include "data/effect/coordinate_space.hpp"
#include "data/effect/particles/particle_types.hpp"
#include "data/effect/random_streams.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ostwend::support {

/// The packed definition of a table particle id.
std::uint64_t particle_word(std::uint16_t id);

/// The host float a word stands for (for tolerant comparisons and pictures).
inline float host_value(data::NativeFloat x) { return std::bit_cast<float>(x.bits); }

inline constexpr std::size_t HARNESS_SLOTS = 2000;

struct HarnessEmitter {
    data::EmitterState state{};
    data::LcgStream stream{};
    data::NativeVec3 origin{};  // the spawn origin
    data::NativeVec3 follow{};  // the follow position handed to the step
    std::optional<std::uint8_t> anchor_kind;
    std::uint16_t patterns = 1;
    std::uint64_t generation = 0;
    std::uint64_t live = 0;
    std::uint8_t instance_state = 0;  // 2 once finished
    bool removed = false;
};

/// One drawn particle of a frame.
struct HarnessDraw {
    std::uint32_t slot = 0;
    std::uint16_t particle = 0;
    std::uint16_t resource = 0;
    std::uint16_t pattern_count = 1;
    data::OnlineParticleDraw draw{};
};

class ParticleHarness {
public:
    ParticleHarness();

    /// Registers an emitter of the definition word; returns its index.
    std::size_t add_emitter(std::uint64_t definition_word, const data::NativeVec3& origin, std::uint64_t seed,
                            std::uint16_t patterns = 1);
    /// Places a particle directly (initialisers, the animated model particle), owned by no emitter.
    void add_particle(const data::OnlineParticle& particle);
    /// The model animation handed to the step of resource-86 particles.
    void set_model_animation(data::ParticleAnimation animation) { animation_ = animation; }

    /// One frame: spawn for every emitter, then step every live slot; the draws stay until the next frame.
    std::span<const HarnessDraw> frame(const data::ViewFrame& view, const data::NativeVec3& listener);

    std::span<const HarnessEmitter> emitters() const { return emitters_; }
    std::size_t live_slots() const;
    std::uint64_t spawned() const { return spawned_; }
    /// Moves an emitter (its origin and follow position).
    void move_emitter(std::size_t index, const data::NativeVec3& position);

private:
    std::optional<std::size_t> take_slot();

    std::unique_ptr<std::array<data::OnlineParticleSlot, HARNESS_SLOTS>> slots_;
    std::vector<HarnessEmitter> emitters_;
    std::vector<HarnessDraw> draws_;
    data::ParticleAnimation animation_{.frame_count = 12, .loops = true};
    std::size_t free_slots_ = HARNESS_SLOTS;
    bool from_back_ = false;
    std::uint64_t spawned_ = 0;
};

}  // namespace ostwend::support

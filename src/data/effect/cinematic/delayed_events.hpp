#pragma once

// The events of the delayed programs that carry a kind word and a fixed number of words (the shots', the
// water's and the points'), and how they are written: the selector reads them by position.

#include "data/native/native_matrix.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace ostwend::data {

template <std::size_t N>
struct DelayedWordEvent {
    std::uint32_t kind = 0;
    std::array<std::uint32_t, N> words{};
    friend constexpr bool operator==(const DelayedWordEvent&, const DelayedWordEvent&) = default;
};

/// Fills an event's words from the front.
template <std::size_t N>
class DelayedWordWriter {
public:
    explicit constexpr DelayedWordWriter(std::uint32_t kind) { event_.kind = kind; }
    constexpr DelayedWordWriter& word(std::uint32_t w) {
        event_.words[at_++] = w;
        return *this;
    }
    constexpr DelayedWordWriter& value(NativeFloat v) { return word(v.bits); }
    constexpr DelayedWordWriter& quad(const NativeVec4& q) {
        for (const NativeFloat& v : q) word(v.bits);
        return *this;
    }
    /// A present word (1 or 0) and the value (0 when absent).
    constexpr DelayedWordWriter& option(std::optional<std::uint32_t> o) { return word(o ? 1 : 0).word(o.value_or(0)); }
    constexpr DelayedWordEvent<N> done() const { return event_; }

private:
    DelayedWordEvent<N> event_{};
    std::size_t at_ = 0;
};

/// An effect at a point: the id, the point, three angles and 1.0.
template <std::size_t N>
constexpr DelayedWordEvent<N> delayed_effect_event(std::uint32_t kind, std::uint32_t id, const NativeVec4& point,
                                                   NativeFloat a, NativeFloat b, NativeFloat c) {
    return DelayedWordWriter<N>(kind).word(id).quad(point).value(a).value(b).value(c).value(NATIVE_ONE).done();
}

/// A sound at a point with its optional parameter.
template <std::size_t N>
constexpr DelayedWordEvent<N> delayed_sound_event(std::uint32_t kind, std::uint32_t id, const NativeVec4& point,
                                                  std::optional<std::uint32_t> parameter) {
    return DelayedWordWriter<N>(kind).word(id).quad(point).option(parameter).done();
}

/// The camera shake and the pad rumble that near strikes ask for.
template <std::size_t N>
constexpr DelayedWordEvent<N> delayed_rumble_event(std::uint32_t kind, std::uint32_t third) {
    return DelayedWordWriter<N>(kind).word(2).word(2).word(third).word(2).done();
}

}  // namespace ostwend::data

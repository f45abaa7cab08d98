#pragma once

// What the field UI keeps of a target the player is turned to: the anchor, the distance and the words the
// field frame hands over with it.

#include <array>
#include <cstdint>

#include "data/native/native_matrix.hpp"

namespace ostwend::fieldui {

/// The UI layout words the field frame passes with every target.
struct FieldTargetLayout {
    std::array<std::uint32_t, 4> words{};
    friend constexpr bool operator==(const FieldTargetLayout&, const FieldTargetLayout&) = default;
};

struct FieldTargetRecord {
    data::NativeVec4 anchor{};
    data::NativeFloat height;
    data::NativeFloat distance;
    std::array<std::uint32_t, 2> words{};
    FieldTargetLayout layout;
    data::NativeVec4 player{};
    std::uint32_t mode_word = 0;
    std::uint8_t ui_flag = 0;
    friend constexpr bool operator==(const FieldTargetRecord&, const FieldTargetRecord&) = default;
};

FieldTargetRecord build_field_target_record(const data::NativeVec4& anchor, data::NativeFloat height,
                                            data::NativeFloat distance, const std::array<std::uint32_t, 2>& words,
                                            const FieldTargetLayout& layout, const data::NativeVec4& player,
                                            std::uint32_t mode_word, std::uint8_t ui_flag);

}  // namespace ostwend::fieldui

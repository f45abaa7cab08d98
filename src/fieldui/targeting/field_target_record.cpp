/*
 * Packs the values given for one target into a FieldTargetRecord, field for field, with no check
 * or conversion, so the record holds its own values instead of references to the caller's.
 */
#include "fieldui/targeting/field_target_record.hpp"

namespace ostwend::fieldui {

FieldTargetRecord build_field_target_record(const data::NativeVec4& anchor, data::NativeFloat height,
                                            data::NativeFloat distance, const std::array<std::uint32_t, 2>& words,
                                            const FieldTargetLayout& layout, const data::NativeVec4& player,
                                            std::uint32_t mode_word, std::uint8_t ui_flag) {
    return {.anchor = anchor, .height = height, .distance = distance, .words = words, .layout = layout,
            .player = player, .mode_word = mode_word, .ui_flag = ui_flag};
}

}  // namespace ostwend::fieldui

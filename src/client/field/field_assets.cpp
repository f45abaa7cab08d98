#include "client/field/field_assets.hpp"

#include <fmt/format.h>

namespace ostwend::client {
namespace {

constexpr std::array<std::string_view, FIELD_CLIP_SLOTS> FIELD_CLIP_SUFFIXES{
    "nut0", "nut1", "nut2", "nut3", "nut4", "run0", "wal0", "dmg0", "dmg1", "dwn0", "dwn0",
    "nut2", "nut2", "nut2", "nut2", "atc0", "atc1", "mag0", "mag1", "ski2", "ski3", "ski4",
};

constexpr std::size_t SHORT_CLIP_COUNT = 19;

}  // namespace

std::string_view field_clip_suffix(std::size_t slot) { return FIELD_CLIP_SUFFIXES.at(slot); }

std::expected<FieldAvatarClips, std::string> avatar_clip_set(const protocol::Appearance& appearance) {
    auto names = avatar_asset_names(appearance);
    if (!names) return std::unexpected(std::move(names.error()));
    // The names' own clips were made from this body, so its stem is known to end in "b".
    const std::string_view stem = std::string_view{names->model}.substr(0, names->model.find('_'));
    const std::string_view base = stem.substr(0, stem.size() - 1);
    FieldAvatarClips out;
    out.filled = appearance.character_class == SHORT_CLIP_CLASS ? SHORT_CLIP_COUNT : FIELD_CLIP_SLOTS;
    for (std::size_t slot = 0; slot < out.filled; ++slot)
        out.clips[slot] = fmt::format("ANM_{}{}", base, FIELD_CLIP_SUFFIXES[slot]);
    out.names = std::move(*names);
    return out;
}

}  // namespace ostwend::client

#include "client/frontend/creation_appearance.hpp"

#include "protocol/admission/appearance.hpp"

#include <fmt/core.h>

#include <span>
#include <string_view>

namespace ostwend::client {

namespace {

constexpr std::string_view CREATION_WEAPONS_0[] = {"cwdhsw02",   "cwdhsw00",   "cwdhkn01_1", "cwdhkn00_2",
                                                   "cwdhsw00_3", "cwdhsw00_4", "cwdhkn00_5", "cwdhkn02_6"};
constexpr std::string_view CREATION_WEAPONS_1[] = {"cw1hsw00",   "cw1hsw02",   "cw1hsw00_1", "cw1hsw03_2",
                                                   "cw1hsw03_3", "cw1hsw03",   "cw1hsw04",   "cw1hsw01_6",
                                                   "cw1hsw02_5", "cw1hsw03_4"};
constexpr std::string_view CREATION_WEAPONS_2[] = {"cw2hsw00",   "cw2hkt00",   "cw2hsw00_1",
                                                   "cw2hsw01",   "cw2hsw02_3", "cw2hsw04_4"};
constexpr std::string_view CREATION_WEAPONS_3[] = {"cw2hax00", "cw2hax01", "cw2hax00_1", "cw2hax02_2", "cw2hax04"};
constexpr std::string_view CREATION_WEAPONS_4[] = {"cw2hpw00",   "cw2hpw01",   "cw2hpw02",
                                                   "cw2hpw03_2", "cw2hpw04_3", "cw2hpw00_4"};
constexpr std::string_view CREATION_WEAPONS_5[] = {"cw1hst00_2", "cw1hst02_1", "cw1hst00_1",
                                                   "cw1hst00_2", "cw1hst02_3", "cw1hst02_4"};

constexpr std::array<std::span<const std::string_view>, 6> CREATION_STARTER_WEAPONS{
    CREATION_WEAPONS_0, CREATION_WEAPONS_1, CREATION_WEAPONS_2,
    CREATION_WEAPONS_3, CREATION_WEAPONS_4, CREATION_WEAPONS_5};

}  // namespace

std::expected<CreationAvatar, std::string> build_creation_avatar(const world::SceneSource& source,
                                                                 const std::array<std::uint8_t, 4>& code) {
    const protocol::Appearance appearance{
        .character_class = code[0], .colour = code[1], .variant = code[2], .model = code[3]};
    const std::optional<std::string> model_name = protocol::appearance_model_name(appearance);
    if (!model_name) return std::unexpected(std::string("invalid creation appearance"));

    auto body = world::load_named_part(source, *model_name, "CMP_trall");
    if (!body) return std::unexpected(fmt::format("{}: {}", *model_name, body.error().text()));

    // A model name exists only for a class of 0..5.
    const std::uint8_t cls = code[0];
    const std::uint8_t model = code[3];
    const std::span<const std::string_view> weapons = CREATION_STARTER_WEAPONS[cls];
    if (model >= protocol::APPEARANCE_MODEL_COUNTS[cls] || model >= weapons.size())
        return std::unexpected(std::string("missing authenticated starter-weapon mapping"));
    if (!world::attach_weapon_model(*body, source, weapons[model], cls))
        return std::unexpected(fmt::format("{}: authenticated starter weapon is missing or invalid", weapons[model]));

    const std::string_view stem = std::string_view(*model_name).substr(0, model_name->find('_'));
    if (!stem.ends_with('b')) return std::unexpected(std::string("invalid authenticated character member"));
    std::string clip_name = fmt::format("ANM_{}nut2", stem.substr(0, stem.size() - 1));
    const auto cursor = world::find_body_clip(*body, clip_name);
    if (!cursor) return std::unexpected(fmt::format("{}: missing {}", *model_name, clip_name));
    return CreationAvatar{.body = std::move(*body), .clip_name = std::move(clip_name), .cursor = *cursor};
}

}  // namespace ostwend::client

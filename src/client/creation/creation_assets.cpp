/*
 * Shared loading and text helpers for the creation screens. The loaders turn archive members into
 * a scene, named animation players and skins, and pass the first failure up as text. The stage
 * loader chains them into one bundle, so a screen gets either all of its parts or an error. The
 * text helpers measure a line and draw it, with the drawing overloads all ending in the one that
 * takes an explicit scissor.
 */
#include "client/creation/creation_assets.hpp"

#include "data/archive/archive.hpp"
#include "data/core/sha256.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/layers.hpp"
#include "fieldui/cells/cell_render.hpp"
#include "fieldui/cells/text_canvas.hpp"
#include "protocol/admission/appearance.hpp"

#include <fmt/core.h>

#include <limits>

namespace ostwend::client {

namespace {

// Comes to 128 rows, the size given to each text canvas below.
constexpr std::uint64_t CREATION_GLYPH_ROWS = 8192 / 64;  // an 8 KiB glyph sheet

}  // namespace

std::expected<CreationScene, std::string> load_verified_creation_scene(const data::Archive& archive,
                                                                       std::string_view digest) {
    auto member = data::fetch_archive_member(archive, CREATION_MEMBER);
    if (!member) return std::unexpected(member.error().text());
    // Hashes the raw member before the scene reader is called, so a mismatch ends here. The
    // comparison is between strings, so the digest must be written in the same hex form and letter
    // case that sha256_hex produces.
    if (data::sha256_hex(**member) != digest)
        return std::unexpected(fmt::format("{}: original Lathrim creation asset identity mismatch", CREATION_MEMBER));
    return load_creation_scene(archive);
}

std::expected<CreationScene, std::string> load_creation_scene(const data::Archive& archive) {
    auto loaded = data::load_scene_resource(archive, CREATION_MEMBER);
    if (!loaded) return std::unexpected(loaded.error().text());
    // The scene becomes shared and immutable, so several players can be built on it without any of
    // them altering it for the others.
    return std::make_shared<const data::SceneResource>(std::move(*loaded));
}

std::expected<desktop::AnmPlayer, std::string> new_named_anm_player(const CreationScene& scene, std::string_view label,
                                                                    std::string_view animation) {
    // Looking the name up first turns a missing animation into an error text, since the selection
    // below reports nothing back here. The player is returned selected but not advanced; callers
    // that want a fixed pose advance it once themselves.
    if (!data::scene_animation_index(*scene, animation))
        return std::unexpected(fmt::format("{}: missing {}", CREATION_MEMBER, animation));
    desktop::AnmPlayer player = desktop::new_anm_player(label);
    desktop::select_animation(player, scene, animation);
    return player;
}

std::expected<fieldui::SkinRecord, std::string> load_creation_skin(const data::Archive& archive, std::string_view member,
                                                                   std::string_view texture) {
    auto skin = fieldui::load_skin(archive, member, texture);
    // Whatever made the skin fail to load, the caller gets this one text naming the member and
    // texture.
    if (!skin) return std::unexpected(fmt::format("{}::{} is missing", member, texture));
    return std::move(*skin);
}

void load_code_portrait(const data::Archive& archive, const std::array<std::uint8_t, 4>& code,
                        fieldui::SkinRecord& portrait, std::optional<std::string>& error) {
    // The code's byte order is class, colour, variant, model: {2, 1, 0, 3} means class 2, colour
    // 1, variant 0 and model 3.
    const protocol::Appearance wire{.character_class = code[0], .colour = code[1], .variant = code[2], .model = code[3]};
    const auto names = protocol::appearance_texture_name(wire, 'f');
    // With no texture name for this appearance, both the portrait and the error stay as they were.
    // A failed load likewise keeps the old portrait, and a successful one does not clear an
    // earlier error.
    if (!names) return;
    auto loaded = load_creation_skin(archive, names->first, names->second);
    if (loaded) {
        portrait = std::move(*loaded);
    } else {
        error = std::move(loaded.error());
    }
}

std::expected<CreationStage, std::string> load_creation_stage(const data::Archive& archive, std::string_view screen) {
    auto scene = load_creation_scene(archive);
    if (!scene) return std::unexpected(std::move(scene.error()));
    CreationStage stage;
    stage.scene = std::move(*scene);
    // The screen name only goes into player labels: "abc" gives "lathrim-abc-camera". The
    // animations are the same for every caller.
    auto camera = new_named_anm_player(stage.scene, fmt::format("lathrim-{}-camera", screen), CREATION_CAMERA);
    if (!camera) return std::unexpected(std::move(camera.error()));
    stage.camera_clip = std::move(*camera);
    // One advance gives the camera its first pose, as is done for the stage clip below. The
    // background is handed over without one, still at its selection.
    desktop::advance_animation(stage.camera_clip);
    auto steady = new_named_anm_player(stage.scene, fmt::format("lathrim-{}-stage", screen), CREATION_STEADY_STAGE);
    if (!steady) return std::unexpected(std::move(steady.error()));
    stage.stage_clip = std::move(*steady);
    desktop::advance_animation(stage.stage_clip);
    auto window = load_creation_skin(archive, "xwindow", "TEX_xwindo00");
    if (!window) return std::unexpected(std::move(window.error()));
    stage.window_sheet = std::move(*window);
    auto ascii = load_creation_skin(archive, "xasc00", "TEX_xasc00");
    if (!ascii) return std::unexpected(std::move(ascii.error()));
    stage.ascii_sheet = std::move(*ascii);
    auto portrait = load_creation_skin(archive, "xwin_f00", "TEX_xwin_f00");
    if (!portrait) return std::unexpected(std::move(portrait.error()));
    stage.portrait = std::move(*portrait);
    auto background =
        new_named_anm_player(stage.scene, fmt::format("lathrim-{}-background", screen), CREATION_BACKGROUND);
    if (!background) return std::unexpected(std::move(background.error()));
    stage.background_clip = std::move(*background);
    return stage;
}

// Adds fixed advances of 10 for codes below 256 and 20 for the rest, so three narrow and two wide
// glyphs give 70. Names are passed to the decoder, so the width is that of the substituted text.
// Empty text gives 0.
std::int32_t creation_text_width(std::span<const std::uint8_t> text, const desktop::NameSubstitution& names) {
    std::int64_t width = 0;
    for (const desktop::GameGlyph glyph : desktop::decode_game_text(text, &names, false)) {
        if ((glyph & 0xFFu) != 0) continue;  // an escape, not a glyph
        width += desktop::glyph_code(glyph) < 256 ? 10 : 20;
    }
    // The sum is kept in 64 bits and capped here, so a huge text yields the largest 32-bit value
    // and not a wrapped negative width.
    return static_cast<std::int32_t>(std::min<std::int64_t>(width, std::numeric_limits<std::int32_t>::max()));
}

desktop::Scissor creation_full_scissor() {
    return desktop::scissor_for_rect(data::NATIVE_ZERO, data::NATIVE_ZERO, data::native_i32_to_f32(512),
                                     data::native_i32_to_f32(384), data::NATIVE_ONE, data::NATIVE_ONE);
}

void draw_creation_text(desktop::Layers& layers, const desktop::FontBundle& fonts,
                        const desktop::NameSubstitution& names, std::span<const std::uint8_t> text, float x, float y,
                        std::int16_t layer, const std::array<std::uint8_t, 4>& colour) {
    // Without a scissor of its own, the text is clipped to the field interface's text area;
    // callers needing the full 512 by 384 screen pass creation_full_scissor instead.
    draw_creation_text(layers, fonts, names, text, x, y, layer, colour, fieldui::text_scissor());
}

void draw_creation_text(desktop::Layers& layers, const desktop::FontBundle& fonts,
                        const desktop::NameSubstitution& names, std::span<const std::uint8_t> text, float x, float y,
                        std::int16_t layer, const std::array<std::uint8_t, 4>& colour, const desktop::Scissor& scissor) {
    // A new canvas for each call means no position or colour carries over from an earlier line.
    // The sprite limit is set before push_text, which receives the finished canvas.
    desktop::KanjiText canvas = desktop::new_kanji_text(CREATION_GLYPH_ROWS);
    canvas.sprite_limit = fieldui::TEXT_SPRITE_LIMIT;
    canvas.x = data::native_word(x);
    canvas.y = data::native_word(y);
    canvas.colour = colour;
    desktop::push_text(layers, fonts, canvas, layer, scissor, text, names);
}

void draw_creation_text(desktop::Layers& layers, const desktop::FontBundle& fonts,
                        const desktop::NameSubstitution& names, std::string_view text, float x, float y,
                        std::int16_t layer, const std::array<std::uint8_t, 4>& colour) {
    // Views the same bytes without copying or converting them, and passes the length along, so the
    // text needs no terminator and must already be in the game's encoding.
    draw_creation_text(layers, fonts, names,
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), x, y, layer, colour);
}

}  // namespace ostwend::client

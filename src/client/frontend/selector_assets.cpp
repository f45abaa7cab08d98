/*
 * Builds everything the character selection screen draws with, and puts a used scene back to its
 * start. Loading stops at the first failure and returns its text, so a caller gets a complete
 * SelectorScene or none. The container "xdttopen0" is shared by the scene and both animation
 * players, and the archive is kept in the result as well.
 */
#include "client/frontend/selector_assets.hpp"

#include "client/console/console_font.hpp"
#include "data/archive/archive.hpp"
#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/tables/tables_release.hpp"

#include <fmt/core.h>

namespace ostwend::client {

namespace {

constexpr std::string_view SELECTOR_SCENE = "xdttopen0";
constexpr std::string_view CAMERA_ANIMATION = "ANM_xdtcame0";
constexpr std::string_view BACKGROUND_ANIMATION = "ANM_xdtbak0a";

std::expected<desktop::AnmPlayer, std::string> scene_player(const std::shared_ptr<const data::SceneResource>& scene,
                                                            std::string_view label, std::string_view animation) {
    // The name is looked up first, so that a container without the animation becomes a load error
    // naming it, and not a player with nothing to play.
    if (!data::scene_animation_index(*scene, animation))
        return std::unexpected(fmt::format("{}: missing {}", SELECTOR_SCENE, animation));
    desktop::AnmPlayer player = desktop::new_anm_player(label);
    desktop::select_animation(player, scene, animation);
    return player;
}

}  // namespace

std::expected<SelectorScene, std::string> load_file_selection_assets(std::shared_ptr<const data::Archive> archive,
                                                                    std::span<const std::uint8_t> executable,
                                                                    const data::ReleaseData& release) {
    data::LoadProfile profile("file-selection", SELECTOR_SCENE);
    auto fonts = load_selector_assets(*archive, executable, release);
    if (!fonts) return std::unexpected(std::move(fonts.error()));
    profile.record_stage("fonts");

    auto loaded = data::load_scene_resource(*archive, SELECTOR_SCENE);
    if (!loaded) return std::unexpected(loaded.error().text());
    SelectorScene scene;
    scene.scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    auto camera = scene_player(scene.scene, "lathrim-selector-camera", CAMERA_ANIMATION);
    if (!camera) return std::unexpected(std::move(camera.error()));
    // The camera's one step is taken here; reset_selector_scene leaves this player alone.
    desktop::advance_animation(*camera);
    auto background = scene_player(scene.scene, "lathrim-selector-background", BACKGROUND_ANIMATION);
    if (!background) return std::unexpected(std::move(background.error()));
    auto window = fieldui::load_skin(*archive, "xwindow", "TEX_xwindo00");
    if (!window) return std::unexpected(std::string("xwindow::TEX_xwindo00 is missing"));
    auto class_names = data::load_class_names(release);
    if (!class_names) return std::unexpected(std::move(class_names.error().message));
    std::move(class_names->begin(), class_names->end(), scene.class_names.begin());

    scene.skin.window_sheet = std::move(*window);
    scene.fonts = std::move(*fonts);
    scene.name_substitution = desktop::default_name_substitution();
    scene.camera_clip = std::move(*camera);
    scene.background_clip = std::move(*background);
    // The archive pointer is moved last, because the fonts, the container and the window sheet are
    // all read through it above.
    scene.source = std::move(archive);
    return scene;
}

void reset_selector_scene(SelectorScene& scene) {
    // Zeroes the per-slot states; the avatars in previews and the countdown are not touched here.
    scene.preview_state = {};
    scene.fade = {};
    scene.confirm_cursor = fieldui::CursorTrail{};
    scene.choice_cursor = fieldui::CursorTrail{};
    // Selecting the same animation again is what restarts the background; the loaded container is
    // reused, so nothing is read from the archive.
    desktop::select_animation(scene.background_clip, scene.scene, BACKGROUND_ANIMATION);
}

desktop::FontBundle shared_font_bundle(const SelectorScene& scene) { return scene.fonts; }

}  // namespace ostwend::client

// The top page's town cutout over an arbitrary "xdttopen0": the menu frame drawn, the panel and screen boxes,
// the town's texture coordinates and textures, the composition, and the cutout sprite over every drawn model.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "data/core/load_profile.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/anm.hpp"
#include "desktop/layers.hpp"
#include "desktop/screen_frame.hpp"
#include "toppage/ui/town_cutout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostwend;
    data::LoadProfile profile("fuzz", "xdttopen0", false);
    auto loaded = data::build_scene_resource(
        "xdttopen0", std::make_shared<const std::vector<std::uint8_t>>(data, data + size), profile);
    if (!loaded) return 0;
    const auto scene = std::make_shared<const data::SceneResource>(std::move(*loaded));
    desktop::AnmPlayer camera = desktop::new_anm_player("");
    desktop::select_animation(camera, scene, "ANM_xdtcame0");
    desktop::advance_animation(camera);
    desktop::AnmPlayer menu = desktop::new_anm_player("");
    desktop::select_animation(menu, scene, "ANM_xdttop4a");
    const auto cutout = toppage::build_town_cutout(scene, camera, menu);
    if (!cutout) return 0;
    desktop::advance_animation(menu);
    desktop::Layers layers = desktop::screen_layers(camera);
    desktop::draw_animation(menu, layers);
    draw::DrawList list = desktop::finish_layers(std::move(layers));
    const std::size_t commands = list.cmds.size();
    for (std::size_t i = 0; i < commands; ++i)
        if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&list.cmds[i]))
            (void)toppage::push_cutout_sprite(*cutout, *scene, **model, list, -69.0f);
    return 0;
}

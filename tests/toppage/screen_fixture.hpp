#pragma once

// What the top-page suite's tests share: the screens' containers in a gzip archive, the name of the clip a
// player has selected and the object names of a drawing's model commands.

#include <memory>
#include <string>
#include <vector>

#include "data/archive/archive.hpp"
#include "data/scene/scene_resource.hpp"
#include "desktop/anm.hpp"
#include "draw/draw_list.hpp"
#include "support/archive_fixture.hpp"

namespace ostwend::toppage::fixture {

/// The name of the selected clip, empty for an idle player.
inline std::string selected_clip(const desktop::AnmPlayer& player) {
    if (!player.scene) return {};
    return player.scene->index.objects.at(player.scene->clips.at(player.animation).object).name;
}

/// The object names of the list's model commands in order, "<prim>" for a primitive.
inline std::vector<std::string> drawn_names(const data::SceneResource& scene, const draw::DrawList& list) {
    std::vector<std::string> out;
    for (const draw::Cmd& cmd : list.cmds) {
        if (const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd))
            out.push_back((*model)->clump_id < scene.index.objects.size() ? scene.index.objects[(*model)->clump_id].name
                                                                          : std::string{"?"});
        else
            out.push_back("<prim>");
    }
    return out;
}

}  // namespace ostwend::toppage::fixture

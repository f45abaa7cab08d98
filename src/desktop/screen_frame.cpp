/*
 * Gives a screen its scene view and fresh layers, using the camera player's camera when it holds
 * one.
 */
#include "desktop/screen_frame.hpp"

#include "desktop/anm.hpp"

namespace ostwend::desktop {

SceneView screen_scene_view(const AnmPlayer& camera) {
    SceneView view = default_scene_view();
    if (camera.camera) {
        view.camera = *camera.camera;
        // The stored product still belongs to the default camera and must be replaced too.
        view.view_projection =
            data::vu_mat4_mul(viewport_projection(camera.camera->fov, view.projection), camera.camera->view);
    }
    return view;
}

Layers screen_layers(const AnmPlayer& camera) {
    Layers layers;
    layers.scene_view = screen_scene_view(camera);
    return layers;
}

}  // namespace ostwend::desktop

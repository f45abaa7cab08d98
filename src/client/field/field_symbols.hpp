#pragma once

// The field's symbol bodies: built for the server's symbol rows from the place's scene cache and particle state,
// stepped once per due frame with the field's activation serials, drawn (sprites and models) and lit.

#include "client/effects/actors/symbol_step.hpp"
#include "client/field/field_frame.hpp"
#include "client/field/field_object_types.hpp"
#include "client/field/field_services.hpp"

#include <memory>
#include <span>
#include <vector>

namespace ostwend::client {

struct FieldParticleState;
struct FieldScene;

/// A symbol's body as the field keeps it; `phase` is the field phase the body last took.
class FieldSymbolBody final : public FieldBody {
public:
    explicit FieldSymbolBody(SymbolBody body) : body(std::move(body)) {}
    void clear_animation() override;
    SymbolBody body;
    std::uint64_t phase = 0;
};

/// The row of an entry: its tag, owner and id, the position as two pairs of singles and the two kept words of its
/// placement, its u16 and its kind byte.
SymbolRow symbol_row(const SymbolUpdate& entry);

/// Builds bodies from the cache with the particle state's twister (both must outlive the builder); without a
/// particle state it builds bare symbols and logs once.
std::unique_ptr<SymbolBuilder> scene_symbol_builder(std::shared_ptr<world::SceneResourceCache> cache,
                                                    FieldParticleState* particles);

/// The frame's reference: the active camera view, on the field ring round the local character on a surface.
data::ViewFrame field_reference_view(const FieldScene& scene);

/// Steps every symbol body: a triggered symbol starts activating, a reset one is spent; the cues go to the cue list.
void step_field_symbols(FieldScene& scene, std::span<const data::NativeVec4> points);

/// The lights of the active bodies, keyed by their serials.
void gather_symbol_lights(const FieldScene& scene, std::vector<KeyedLight>& lights);

void draw_field_symbol_sprites(const FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view);
void draw_field_symbol_models(FieldScene& scene, desktop::Layers& layers, const FieldFrameView& view,
                              std::span<const world::LightEntry> lights);

}  // namespace ostwend::client

// Models decoded from the input member go through model-draw conversion; the draws (objects, morph pairs,
// bones, fog, lights, vertex overrides) are chosen by the input's last bytes, read backwards.
#include "data/scene/wbx_index.hpp"
#include "data/scene/wbx_records.hpp"
#include "gs/vertex_conversion.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace ostwend;

// Control values from the end of the input; zeros once it is used up.
class ConversionTail {
public:
    // The read position starts at the input's end, so left_ counts the bytes not yet taken.
    ConversionTail(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}
    // Steps back before reading, so the input's last byte comes first. An exhausted input gives 0
    // without an error, and a draw can be built from any length.
    std::uint8_t byte() { return left_ == 0 ? 0 : data_[--left_]; }
    // The first byte taken ends up highest. Input ending in 01 02 03 04 is taken as 04, 03, 02, 01
    // and gives 0x04030201, the little-endian reading of those four bytes.
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = w << 8 | byte();
        return w;
    }
    // Finite values of either sign up to 8; the draw list never carries anything else.
    float small() { return static_cast<float>(static_cast<std::int16_t>(byte() << 8 | byte())) / 4096.0f; }
    // Gives 0 to n - 1. The zero case avoids a division by zero and takes no bytes from the tail;
    // any other n takes four.
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : word() % n; }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};

draw::Matrix4 conversion_matrix(ConversionTail& in) {
    // Mostly in front of the camera: w from the fourth column is kept positive unless the input says otherwise.
    draw::Matrix4 m{};
    for (float& v : m) v = in.small();
    // Three in four byte values replace the last element with 56 to just under 72. A used-up tail
    // gives 0 here, which leaves the matrix all zeros.
    if ((in.byte() & 3) != 0) m[15] = 64.0f + in.small();
    return m;
}

// The list of models must not be empty: below(0) returns 0, and models[0] would then be read out
// of bounds. The entry point returns early on an empty list for this reason.
gs::ModelDrawRecord conversion_draw(ConversionTail& in, const std::vector<data::WbxModel>& models) {
    gs::ModelDrawRecord d;
    const data::WbxModel& model = models[in.below(static_cast<std::uint32_t>(models.size()))];
    d.model = (in.byte() & 7) == 0 ? in.word() : model.object;  // now and then a model that is not loaded
    const std::uint32_t meshes = static_cast<std::uint32_t>(model.meshes.size());
    // Up to five objects. The bound is meshes + 1, so the mesh count itself can come up: a model
    // with 3 meshes gives 0 to 3, and one without meshes still gives 0. Braced initialisers run
    // left to right, which fixes the order in which the tail is used.
    for (std::uint32_t n = in.byte() % 6; n > 0; --n)
        d.objects.push_back({.geometry_object = in.below(meshes + 1),
                             .alpha_factor = in.small(),
                             .texture_offset_u = in.byte(),
                             .texture_offset_v = in.byte(),
                             .alpha_reference = in.byte()});
    for (std::uint32_t n = in.byte() % 4; n > 0; --n) {
        // The target is picked independently of the drawn model, so it may be that same model or
        // repeat an earlier target.
        const auto& target = models[in.below(static_cast<std::uint32_t>(models.size()))];
        d.morph_weights.push_back({.model = target.object, .weight = in.small()});
    }
    d.model_matrix = conversion_matrix(in);
    for (std::uint32_t n = in.byte() % 5; n > 0; --n) d.bone_matrices.push_back(conversion_matrix(in));
    d.texture_function = in.byte() % 5;
    d.tcc = in.byte() & 1;
    d.alpha_method = in.byte() % 8;
    d.alpha_fail = in.byte();
    if (in.byte() & 1) {
        // The two limits are sorted as they are stored, so min never exceeds max: 3 and -1 become
        // min -1 and max 3.
        const float a = in.small(), b = in.small();
        d.fog = gs::FogBlock{.scale = in.small(), .offset = in.small(), .min = a < b ? a : b, .max = a < b ? b : a,
                             .colour = {in.byte(), in.byte(), in.byte()}};
    }
    // Chosen apart from the fog block above, so a draw may carry both, either or neither.
    if (in.byte() & 1) d.fog_word = in.word();
    if (in.byte() & 1) {
        gs::LightBlock lights;
        for (auto& row : lights.directions)
            for (float& v : row) v = in.small();
        for (auto& row : lights.colours)
            for (float& v : row) v = in.small();
        for (float& v : lights.ambient) v = in.small();
        d.lights = lights;
    }
    if (in.byte() & 1) {
        auto overrides = std::make_shared<draw::VertexOverrides>();
        // Object and vertex numbers a little past the model's, so that misses are tried too.
        const auto object = [&] { return in.below(meshes + 2); };
        // 0 to 1023 whatever the size of the mesh, so an override may name a vertex the object
        // does not have.
        const auto vertex = [&] { return in.below(1024); };
        for (std::uint32_t n = in.byte() % 8; n > 0; --n)
            overrides->position_z.push_back({.object = object(), .vertex = vertex(),
                                             .z = static_cast<std::int16_t>(in.byte() << 8 | in.byte())});
        for (std::uint32_t n = in.byte() % 8; n > 0; --n)
            overrides->colours.push_back({.object = object(), .vertex = vertex(), .rgb = {in.byte(), in.byte(), in.byte()}});
        for (std::uint32_t n = in.byte() % 8; n > 0; --n)
            overrides->packed_uvs.push_back({.object = object(), .vertex = vertex(), .packed = in.word()});
        for (std::uint32_t n = in.byte() % 8; n > 0; --n)
            overrides->float_uvs.push_back({.object = object(), .vertex = vertex(), .u = in.small(), .v = in.small()});
        overrides->frame_capture = (in.byte() & 1) != 0;
        d.overrides = std::move(overrides);
    }
    d.cull = (in.byte() & 1) != 0;
    // The four edges are independent 16-bit values in no particular order, so empty and inverted
    // boxes come up too.
    for (auto& edge : d.clip_box) edge = static_cast<std::uint16_t>(in.byte() << 8 | in.byte());
    return d;
}

}  // namespace

// The same bytes serve twice: the whole input is parsed as the member, and its end also steers the
// draws. Input that gives no models stops before conversion.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto index = data::parse_wbx_index(std::make_shared<const std::vector<std::uint8_t>>(data, data + size));
    if (!index) return 0;
    const auto models = data::traverse_scene_records(*index);
    if (!models || models->empty()) return 0;
    gs::LoadedModels loaded;
    // try_emplace keeps the first model when two share an object number, so later duplicates are
    // not reachable through this table.
    for (const data::WbxModel& model : *models) loaded.try_emplace(model.object, model);

    ConversionTail in(data, size);
    // Width and height run from 1 to 1021 in steps of 4 and the scale from 1 to 8, so the target
    // is never empty.
    const gs::FrameExtent target{.width = 1.0f + in.byte() * 4.0f, .height = 1.0f + in.byte() * 4.0f,
                                 .scale = 1.0f + (in.byte() & 7)};
    for (std::uint32_t draws = 1 + in.byte() % 3; draws > 0; --draws) {
        gs::ConversionRequest request;
        request.draw = conversion_draw(in, *models);
        // One parameter word for each object of the draw, which keeps the two lists the same
        // length.
        for (std::size_t i = 0; i < request.draw.objects.size(); ++i) request.params.push_back(in.word());
        // The request only points at the table, so loaded has to outlive the conversion call.
        request.models = &loaded;
        (void)gs::convert_model_draw(std::move(request), target);
    }
    return 0;
}

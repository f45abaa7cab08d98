/*
 * Builds a 512 by 300 RGBA picture of the town seen through a hole in the parchment, and later
 * turns it into a sprite. build_town_cutout inflates the packed hole mask and burnt rim, lays out
 * one frame of the menu backdrop to learn where the panel and the town model fall on the screen,
 * and compares two parchment pictures to find how strongly each pixel near the hole is shadowed.
 * compose_cutout then layers shadow, town and rim into the pixels. The working images share one
 * scratch block that lives for the length of the build, and both the shadow weights and the output
 * count on starting as zeros. push_cutout_sprite runs afterwards on the finished pixels and fits
 * them to a model's screen box.
 */
#include "toppage/ui/town_cutout.hpp"

#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "data/archive/zlib_stream.hpp"
#include "data/core/invariant.hpp"
#include "data/native/host_single.hpp"
#include "data/scene/scene_resource.hpp"
#include "data/scene/texture.hpp"
#include "data/scene/wbx_records.hpp"
#include "data/scene/wbx_types.hpp"
#include "desktop/anm.hpp"
#include "desktop/screen_frame.hpp"
#include "toppage/cutout_art.hpp"

namespace ostwend::toppage {
namespace {

constexpr std::size_t CUTOUT_RGBA_BYTES = CUTOUT_PIXELS * 4;
// Larger than any distance inside the picture, which is at most 511 + 299 = 810, so a real
// distance replaces it. With no hole in the mask all pixels keep 1024 and get no shadow.
constexpr std::uint32_t CUTOUT_FAR_DISTANCE = 1024;
// Tied to the fade in shadow_weight, which reaches zero at 48: distance 47 still gives 1/12, while
// 49 would give a negative weight. Change the two together.
constexpr std::uint32_t CUTOUT_SHADOW_BAND = 47;  // pixels farther from the hole get no shadow
constexpr std::string_view CUTOUT_DIMENSIONS_ERROR = "Invalid project town cutout dimensions";
constexpr std::string_view CUTOUT_MODEL_MISSING = "Missing Lathrim top-page model ";
constexpr std::size_t CUTOUT_HUGE_PAGE = std::size_t{2} << 20;

// The images of one build in one block of fresh zero memory, in huge pages where the system grants them: a
// first build in a process otherwise spends most of its time faulting in 4 KiB pages one at a time.
class CutoutScratch {
public:
    explicit CutoutScratch(std::size_t size) : size_(size) {
        // Rounds up to whole 2 MiB pages: the 3,356,800 bytes of a 512 by 300 build become 4 MiB,
        // and 6 MiB are mapped with the spare page.
        const std::size_t rounded = (size + CUTOUT_HUGE_PAGE - 1) / CUTOUT_HUGE_PAGE * CUTOUT_HUGE_PAGE;
        mapped_size_ = rounded + CUTOUT_HUGE_PAGE;  // room to start on a huge-page boundary
        void* mapped = ::mmap(nullptr, mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            // The array form of make_unique zeroes its elements, so the fallback keeps the promise
            // of zeroed memory. mapped_ stays null, which tells the destructor there is nothing to
            // unmap.
            heap_ = std::make_unique<std::uint8_t[]>(size);
            next_ = heap_.get();
            return;
        }
        mapped_ = static_cast<std::uint8_t*>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(mapped_);
        // Steps forward to the next 2 MiB boundary: an address 4 KiB past one moves on by 2 MiB -
        // 4 KiB. The outer remainder turns a full-page step into 0 when the address is already on
        // a boundary.
        next_ = mapped_ + ((CUTOUT_HUGE_PAGE - address % CUTOUT_HUGE_PAGE) % CUTOUT_HUGE_PAGE);
        ::madvise(next_, rounded, MADV_HUGEPAGE);  // advice only: plain pages serve as well
    }
    // Unmaps from mapped_, the start the system returned, because next_ may lie further in. Spans
    // handed out by take end with this object.
    ~CutoutScratch() {
        if (mapped_ != nullptr) ::munmap(mapped_, mapped_size_);
    }
    // A copy would hold the same mapping and unmap it a second time.
    CutoutScratch(const CutoutScratch&) = delete;
    CutoutScratch& operator=(const CutoutScratch&) = delete;

    /// `count` zeroed elements, 64-byte aligned.
    template <class T>
    std::span<T> take(std::size_t count) {
        // Rounds the size up to a multiple of 64 so that the next block starts on such an offset
        // too: 153,601 bytes use up 153,664.
        const std::size_t bytes = (count * sizeof(T) + 63) / 64 * 64;
        if (used_ + bytes > size_) data::invariant_failure("town cutout scratch overrun");
        // Nothing is cleared here. The elements are zero because the block began as zeros and
        // used_ moves only forward, so no byte is handed out twice.
        T* at = reinterpret_cast<T*>(next_ + used_);
        used_ += bytes;
        return {at, count};
    }

private:
    std::size_t size_;
    std::size_t mapped_size_ = 0;
    std::size_t used_ = 0;
    std::uint8_t* mapped_ = nullptr;
    std::unique_ptr<std::uint8_t[]> heap_;
    std::uint8_t* next_ = nullptr;
};

/// The bytes a build takes from its scratch: both images with a byte of room each, both parchments, the
/// second texture of each, the distances and the weights.
constexpr std::size_t cutout_scratch_bytes() {
    // The same rounding as in take. The sum below has to match the take calls in
    // build_town_cutout, block for block; a new take there without a term here ends in the overrun
    // failure.
    const auto block = [](std::size_t bytes) { return (bytes + 63) / 64 * 64; };
    // For 512 by 300: 153,664 + 614,464 + 1,228,800 + 131,072 + 614,400 + 614,400 = 3,356,800
    // bytes.
    return block(CUTOUT_PIXELS + 1) + block(CUTOUT_RGBA_BYTES + 1) + 2 * block(CUTOUT_RGBA_BYTES) +
           block(std::size_t{64} * CUTOUT_WIDTH * 4) + block(CUTOUT_PIXELS * 4) + block(CUTOUT_PIXELS * 4);
}


// Also catches a model without quads, whose box model_screen_bounds leaves at its infinite
// starting values.
bool cutout_box_finite(const ScreenBounds& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
}

// Returns the first match in list order, or null. The pointer leads into `list`, so the list has
// to outlive it.
const draw::ModelDraw* cutout_find_model(const data::SceneResource& scene, const draw::DrawList& list,
                                         std::string_view name) {
    for (const draw::Cmd& cmd : list.cmds) {
        const auto* model = std::get_if<draw::Box<draw::ModelDraw>>(&cmd);
        // An object number outside the table has an empty name and so cannot match the names asked
        // for here. The double dereference goes through the variant's pointer and then the box.
        if (model != nullptr && scene_object_name(scene, (*model)->clump_id) == name) return &**model;
    }
    return nullptr;
}

// Null when the set holds no palette under the texture's key; otherwise a pointer into `textures`,
// valid as long as the set is.
const data::PaletteRecord* cutout_palette(const data::TextureSet& textures, const data::TextureRecord& texture) {
    const auto found = textures.palettes.find(texture.palette);
    return found == textures.palettes.end() ? nullptr : &found->second;
}


// The decoded town texture, four bytes a texel with rows packed end to end. compose_cutout reads
// it without bounds checks, so rgba must hold at least width * height * 4 bytes.
struct CutoutTown {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What maps an output pixel to a town texel: `panel` is where the output picture lies on the
// screen, `screen` is where the town model lies, and the u and v ranges are the part of the
// texture that model shows.
struct CutoutBoxes {
    ScreenBounds panel;
    ScreenBounds screen;
    float u_min = 0.0f, u_max = 0.0f, v_min = 0.0f, v_max = 0.0f;
};

/// Where one output column or row samples the town: the two texels and the weight of the second.
struct CutoutTap {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    float weight = 0.0f;
};

/// tx = clamp(size * coordinate - 0.5, 0, size - 1) split into its texels; none for a coordinate that is not a
/// number (infinite spans meeting as 0 x inf), which is never converted.
std::optional<CutoutTap> cutout_tap(float coordinate, std::uint32_t size) {
    // The half is taken off because texel centres lie at halves. For size 256, coordinate 0.5
    // gives 127.5, so texels 127 and 128 with weight 0.5; coordinate 1 is held to 255, and both
    // texels are then 255 with weight 0.
    const auto n = static_cast<float>(size);
    const float t = std::clamp(n * coordinate - 0.5f, 0.0f, n - 1.0f);
    // Both comparisons inside clamp are false for NaN, so it passes through unchanged and has to
    // be stopped before the integer conversion, which is undefined for it. Infinities have already
    // been clamped.
    if (std::isnan(t)) return std::nullopt;
    const auto first = static_cast<std::uint32_t>(std::floor(t));
    return CutoutTap{first, std::min(first + 1, size - 1), t - static_cast<float>(first)};
}

std::expected<void, std::string> compose_cutout(const CutoutBoxes& boxes, const CutoutTown& town,
                                                std::span<const std::uint8_t> mask, std::span<const std::uint8_t> rim,
                                                std::span<const float> weights, std::span<std::uint8_t> out) {
    // Goes from output pixel to screen position to texture coordinate to texels, then layers the
    // rim over the town over a black shadow. Pixels where nothing shows are skipped, so `out` must
    // come in zeroed.
    const float panel_w = boxes.panel.max_x - boxes.panel.min_x;
    const float panel_h = boxes.panel.max_y - boxes.panel.min_y;
    const float screen_w = boxes.screen.max_x - boxes.screen.min_x;
    const float screen_h = boxes.screen.max_y - boxes.screen.min_y;
    const float u_span = boxes.u_max - boxes.u_min;
    const float v_span = boxes.v_max - boxes.v_min;
    // The texel positions of a column do not depend on the row, nor those of a row on the column.
    std::array<CutoutTap, CUTOUT_WIDTH> columns;
    for (std::uint32_t c = 0; c < CUTOUT_WIDTH; ++c) {
        // Takes the centre of the pixel, hence the half: column 0 lies 0.5 / 512 of the panel's
        // width in from its left edge.
        const float sx = ((static_cast<float>(c) + 0.5f) / 512.0f) * panel_w + boxes.panel.min_x;
        // Divides by the width of the town's box; build_town_cutout has already refused a box of
        // zero or negative size.
        const float fx = (sx - boxes.screen.min_x) / screen_w;
        const auto tap = cutout_tap(fx * u_span + boxes.u_min, town.width);
        if (!tap) return std::unexpected(std::string{"Invalid town cutout texture coordinates"});
        columns[c] = *tap;
    }
    std::array<CutoutTap, CUTOUT_HEIGHT> rows;
    for (std::uint32_t r = 0; r < CUTOUT_HEIGHT; ++r) {
        const float sy = ((static_cast<float>(r) + 0.5f) / 300.0f) * panel_h + boxes.panel.min_y;
        const float fy = (sy - boxes.screen.min_y) / screen_h;
        // v runs against y: the least y of the town's box reads v_max and the greatest reads
        // v_min. The town's rows are not flipped after decoding as the parchments' rows are, so
        // dropping this reversal would turn the town upside down.
        const auto tap = cutout_tap(boxes.v_max - fy * v_span, town.height);
        if (!tap) return std::unexpected(std::string{"Invalid town cutout texture coordinates"});
        rows[r] = *tap;
    }
    std::array<float, 256> unit{};  // byte / 255
    for (std::size_t i = 0; i < unit.size(); ++i) unit[i] = static_cast<float>(i) / 255.0f;

    const std::uint8_t* texels = town.rgba.data();
    const std::size_t stride = std::size_t{town.width} * 4;
    for (std::uint32_t r = 0; r < CUTOUT_HEIGHT; ++r) {
        const CutoutTap& ty = rows[r];
        const std::uint8_t* row0 = texels + stride * ty.first;
        const std::uint8_t* row1 = texels + stride * ty.second;
        const float b = ty.weight;
        for (std::uint32_t c = 0; c < CUTOUT_WIDTH; ++c) {
            const std::size_t p = std::size_t{r} * CUTOUT_WIDTH + c;
            const std::uint8_t* rim_px = rim.data() + p * 4;
            const float s = weights[p];
            // Outside the hole the town's coverage is exactly 0; with no rim and no shadow nothing shows.
            if (mask[p] == 0 && rim_px[3] == 0 && s == 0.0f) continue;
            // Stays zero outside the hole, so that rim and shadow pixels take no colour from the
            // town.
            float town_px[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float t = 0.0f;
            if (mask[p] != 0) {
                const CutoutTap& tx = columns[c];
                // Bilinear mix: `a` is the share of the second column and `b` that of the second
                // row. With a = 0.25 and b = 0 the result is 0.75 of t00 plus 0.25 of t10.
                const float a = tx.weight;
                const std::uint8_t* t00 = row0 + 4 * std::size_t{tx.first};
                const std::uint8_t* t10 = row0 + 4 * std::size_t{tx.second};
                const std::uint8_t* t01 = row1 + 4 * std::size_t{tx.first};
                const std::uint8_t* t11 = row1 + 4 * std::size_t{tx.second};
                for (int k = 0; k < 4; ++k)
                    town_px[k] =
                        (static_cast<float>(t11[k]) * a + static_cast<float>(t01[k]) * (1.0f - a)) * b +
                        (static_cast<float>(t10[k]) * a + static_cast<float>(t00[k]) * (1.0f - a)) * (1.0f - b);
                // Coverage is the mask times the town's own alpha, so a half-set mask byte at the
                // hole's edge blends the town out softly.
                t = unit[mask[p]] * (town_px[3] / 255.0f);
            }
            const float rim_a = unit[rim_px[3]];
            // Rim over town, then both over the shadow. Without town, a rim alpha of 0.2 and a
            // shadow of 0.5 give over = 0.2 and cover = 0.2 + 0.8 * 0.5 = 0.6.
            const float over = t * (1.0f - rim_a) + rim_a;
            const float cover = over + (1.0f - over) * s;
            // Reached with a zero when the mask is set but the town texel is fully transparent and
            // neither rim nor shadow is there; the division below would then be 0 / 0.
            if (cover == 0.0f) continue;
            std::uint8_t* dst = out.data() + p * 4;
            // Dividing by the cover gives back a colour not multiplied by alpha, as blending
            // expects. The shadow adds to the cover but not to the sum, so it acts as black: in
            // the example above the rim's colour drops to 0.2 / 0.6, a third.
            for (int k = 0; k < 3; ++k)
                dst[k] = cutout_byte((town_px[k] * t * (1.0f - rim_a) + static_cast<float>(rim_px[k]) * rim_a) / cover);
            // Full cover is stored as 128, not 255; a cover of 0.6 becomes 76.8 and is stored as
            // 77. The sprite's alpha in push_cutout_sprite uses the same scale.
            dst[3] = cutout_byte(cover * 128.0f);
        }
    }
    return {};
}

}  // namespace

// Rounds to the nearest byte and holds the result to 0..255: 2.5 gives 3, 254.4 gives 254. The
// first test is written as a negation so that NaN yields 0 as well.
std::uint8_t cutout_byte(float v) {
    // round(v) > 0 exactly when v >= 0.5, and reaches 255 exactly when v >= 254.5; between them v + 0.5 is
    // exact in a double, so its integer part is v rounded with halves away from zero.
    if (!(v >= 0.5f)) return 0;
    if (v >= 254.5f) return 255;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<double>(v) + 0.5));
}

// The same mapping as cutout_byte, done plainly with std::round. The two agree for NaN, infinities
// and halves, so a change in one belongs in the other.
std::uint8_t cutout_byte_stepwise(float v) {
    const float r = std::round(v);
    if (!(r > 0.0f)) return 0;
    if (r >= 255.0f) return 255;
    return static_cast<std::uint8_t>(r);
}

// Both streams are still packed with zlib; build_town_cutout inflates them and checks their
// lengths.
CutoutArt embedded_cutout_art() { return {town_hole_mask_stream(), town_burnt_rim_stream()}; }

// The number is an index into the scene's object table. One past its end gives an empty view
// instead of a failure, and a real name is a view into the scene, which must stay alive.
std::string_view scene_object_name(const data::SceneResource& scene, std::uint32_t object) {
    return object < scene.index.objects.size() ? std::string_view{scene.index.objects[object].name}
                                               : std::string_view{};
}

namespace {

/// inflate_cutout_image into `out`, which has one byte of room beyond the expected length: a longer stream
/// is told without inflating all of it.
std::expected<std::span<const std::uint8_t>, std::string> inflate_cutout_into(std::span<const std::uint8_t> stream,
                                                                              std::span<std::uint8_t> out) {
    // `out` must not be empty, or this subtraction wraps round.
    const std::size_t expected = out.size() - 1;
    auto inflated = data::inflate_zlib_stream_into(stream, out);
    if (!inflated) {
        // A stream that outgrows even the spare byte is reported as a wrong size, like the
        // mismatch below; other inflate errors keep their own message.
        if (inflated.error().kind == data::ZlibInflateError::Kind::OverLimit)
            return std::unexpected(std::string{CUTOUT_DIMENSIONS_ERROR});
        return std::unexpected(inflated.error().error.message);
    }
    // Catches a stream that is too short, and one exactly a byte too long, which still fits in
    // `out`.
    if (*inflated != expected) return std::unexpected(std::string{CUTOUT_DIMENSIONS_ERROR});
    // The result is a view of `out` without the spare byte, so it lasts as long as the caller's
    // buffer.
    return out.first(expected);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> inflate_cutout_image(std::span<const std::uint8_t> stream,
                                                                           std::size_t expected) {
    // One byte more than wanted, for the length check in inflate_cutout_into; the resize below
    // drops it again.
    std::vector<std::uint8_t> out(expected + 1);
    if (auto inflated = inflate_cutout_into(stream, out); !inflated) return std::unexpected(std::move(inflated.error()));
    out.resize(expected);
    return out;
}

// Projects the corners of the model's quads with the command's matrix and returns the box around
// them. A model the scene has no geometry for is an error, but one with an empty list of quads
// returns an infinite box, which callers have to test.
std::expected<ScreenBounds, std::string> model_screen_bounds(const data::SceneResource& scene,
                                                             const draw::ModelDraw& command) {
    const auto found = scene.model_links.find(command.clump_id);
    if (found == scene.model_links.end())
        return std::unexpected(
            fmt::format("Missing Lathrim model geometry of {}", scene_object_name(scene, command.clump_id)));
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first corner sets both the minimum and the maximum.
    ScreenBounds box{inf, inf, -inf, -inf};
    const draw::Matrix4& m = command.model_view;
    for (const data::MeshBounds& quad : found->second.bounds) {
        const float qx[2] = {data::host_single(quad.min[0]), data::host_single(quad.max[0])};
        const float qy[2] = {data::host_single(quad.min[1]), data::host_single(quad.max[1])};
        // The corners share the quad's least z, so a quad is measured as if it were flat; depth
        // between min and max has no effect on the box.
        const float z = data::host_single(quad.min[2]);
        for (const float x : qx) {
            for (const float y : qy) {
                // The matrix holds its translation in m[12] and m[13], and the divide by pw gives
                // screen pixels directly. With an identity matrix and m[12] = 100, a corner at x =
                // 10 lands at 110.
                const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
                const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
                const float pw = x * m[3] + y * m[7] + z * m[11] + m[15];
                const float sx = px / pw;
                const float sy = py / pw;
                // A pw of zero gives NaN for 0 / 0, which is left out here, or an infinity, which
                // stays in the box and is refused later by cutout_box_finite.
                if (!std::isnan(sx)) {
                    box.min_x = std::min(box.min_x, sx);
                    box.max_x = std::max(box.max_x, sx);
                }
                if (!std::isnan(sy)) {
                    box.min_y = std::min(box.min_y, sy);
                    box.max_y = std::max(box.max_y, sy);
                }
            }
        }
    }
    return box;
}

namespace {

/// load_parchment into `out` (the picture's bytes), through `second_rows` (the second texture's).
std::expected<void, std::string> load_parchment_into(const data::TextureSet& textures, const data::SceneResource& scene,
                                                     std::string_view first, std::string_view second,
                                                     std::span<std::uint8_t> out, std::span<std::uint8_t> second_rows) {
    // Each texture is expanded straight into its rows of the picture and flipped there; only the second's
    // unused rows pass through a buffer of their own.
    for (const bool is_first : {true, false}) {
        const std::string_view name = is_first ? first : second;
        const auto texture =
            std::find_if(textures.textures.begin(), textures.textures.end(),
                         [&](const data::TextureRecord& t) { return scene_object_name(scene, t.object) == name; });
        if (texture == textures.textures.end())
            return std::unexpected(fmt::format("Missing Lathrim shadow source {}", name));
        // The picture's 300 rows come from 256 rows of the first texture and the leading 44 of the
        // second's 64.
        const std::uint32_t want_height = is_first ? 256 : 64;
        // The limit on height_log2 is tested before the shift, which would be undefined for a
        // count of 32 or more. A width_log2 of 9 means 512 texels.
        if (texture->width_log2 != 9 || texture->height_log2 > 10 || (1u << texture->height_log2) != want_height)
            return std::unexpected(fmt::format("Unexpected Lathrim parchment dimensions: {}", name));
        const data::PaletteRecord* palette = cutout_palette(textures, *texture);
        if (palette == nullptr) return std::unexpected(fmt::format("Missing Lathrim parchment palette of {}", name));
        const std::size_t texture_bytes = std::size_t{want_height} * CUTOUT_WIDTH * 4;
        // The first texture fills the front of `out` directly. The second needs all 64 rows of
        // space to decode, more than the picture has left.
        const std::span<std::uint8_t> rgba = is_first ? out.first(texture_bytes) : second_rows.first(texture_bytes);
        if (auto decoded = data::decode_texture_rgba_into(*texture, palette->entries, 0, rgba); !decoded)
            return std::unexpected(decoded.error().text());
        // Flips before the copy below, so that the rows it takes are the first ones of the upright
        // picture; taken from the unflipped texture they would come from the wrong end.
        data::flip_rows(rgba, CUTOUT_WIDTH);
        if (!is_first) {
            const std::size_t bytes = std::size_t{CUTOUT_HEIGHT - 256} * CUTOUT_WIDTH * 4;
            // 44 rows are 90,112 bytes, placed at the end of the picture. They begin at byte
            // 524,288, exactly where the first texture's 256 rows stop, provided `out` is the full
            // 614,400 bytes.
            std::copy_n(rgba.begin(), bytes, out.end() - static_cast<std::ptrdiff_t>(bytes));
        }
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> load_parchment(const data::TextureSet& textures,
                                                                     const data::SceneResource& scene,
                                                                     std::string_view first, std::string_view second) {
    // The same work with buffers of its own, for callers without a scratch block.
    std::vector<std::uint8_t> out(CUTOUT_RGBA_BYTES);
    std::vector<std::uint8_t> second_rows(std::size_t{64} * CUTOUT_WIDTH * 4);
    if (auto loaded = load_parchment_into(textures, scene, first, second, out, second_rows); !loaded)
        return std::unexpected(std::move(loaded.error()));
    return out;
}

namespace {

/// The city-block distance of each pixel to the hole (mask >= 128), held to CUTOUT_FAR_DISTANCE, into `d`.
void hole_distances_into(std::span<const std::uint8_t> mask, std::span<std::uint32_t> d) {
    constexpr std::size_t w = CUTOUT_WIDTH;
    constexpr std::size_t h = CUTOUT_HEIGHT;
    // Pixels of the hole start at 0 and the others at the cap, which the passes below can only
    // lower.
    for (std::size_t p = 0; p < CUTOUT_PIXELS; ++p) d[p] = mask[p] >= 128 ? 0 : CUTOUT_FAR_DISTANCE;
    // First pass, from the top left: carries distances rightwards and downwards. With a hole at
    // column 3 of a single row, columns 4 and 5 become 1 and 2, while columns 0 to 2 still hold
    // 1024.
    for (std::size_t p = 0; p < CUTOUT_PIXELS; ++p) {
        // The column test keeps a distance from running on from the end of one row into the start
        // of the next.
        if (p % w != 0) d[p] = std::min(d[p], d[p - 1] + 1);
        if (p >= w) d[p] = std::min(d[p], d[p - w] + 1);
    }
    // Second pass, in the opposite order: carries distances leftwards and upwards, so columns 2, 1
    // and 0 of the example become 1, 2 and 3. Two passes are enough for city-block distances. The
    // decrement inside the test lets the unsigned index reach pixel 0 and stop.
    for (std::size_t p = CUTOUT_PIXELS; p-- > 0;) {
        if (p % w != w - 1) d[p] = std::min(d[p], d[p + 1] + 1);
        if (p / w != h - 1) d[p] = std::min(d[p], d[p + w] + 1);
    }
}

/// The shadow weight of a pixel at distance `d` from the hole, from its neighbourhood's sums.
float shadow_weight(std::uint32_t sum_s, std::uint32_t sum_p, std::uint8_t mask, std::uint32_t d) {
    // `k` is how much darker the shadowed parchment is than the plain one: sums of 300 and 400
    // give 0.25. A shadowed side that is brighter is held to 0. With nothing to compare, the
    // mask's own value stands in.
    const float k = sum_p > 0 ? std::clamp(1.0f - static_cast<float>(sum_s) / static_cast<float>(sum_p), 0.0f, 1.0f)
                              : static_cast<float>(mask) / 255.0f;
    // Damps faint differences by the square: k = 0.02 gives f = 0.4 and keeps 0.16 of its
    // strength, while 0.05 and above pass in full.
    const float f = std::min(k / 0.05f, 1.0f);
    // Full strength up to distance 36, then a straight fade to 1/12 at 47. With k = 0.25 at
    // distance 40 the band is 8 / 12 and the weight about 0.167. The distance is made signed
    // before the subtraction, which would wrap in unsigned arithmetic past 48.
    const float band = std::min(static_cast<float>(48 - static_cast<int>(d)) / 12.0f, 1.0f);
    return std::min(band * f * f * k, 1.0f);
}

/// parchment_shadow_weights into `weights`, which start at zero, with `d` for the distances: each pixel's
/// sums over its 3 x 3 neighbourhood are taken as sums of three rows' sums over three columns, the rows kept
/// in a ring of three.
void shadow_weights_into(std::span<const std::uint8_t> mask, std::span<const std::uint8_t> plain,
                         std::span<const std::uint8_t> shadowed, std::span<std::uint32_t> d,
                         std::span<float> weights) {
    constexpr std::size_t w = CUTOUT_WIDTH;
    constexpr std::size_t h = CUTOUT_HEIGHT;
    // The distances come first because the loop below uses them to pick the pixels that get a
    // weight; the others are not written.
    hole_distances_into(mask, d);
    // ring[y % 3]: row y's sums over columns c - 1..c + 1 of the pixels whose shadowed alpha is 240 or more.
    std::array<std::array<std::uint32_t, w>, 3> ring_s;
    std::array<std::array<std::uint32_t, w>, 3> ring_p;
    const auto sum_row = [&](std::size_t y) {
        // The two zero columns let the first and last pixel of a row use the same three-term sum
        // as the rest.
        std::array<std::uint32_t, w + 2> one_s;  // one pixel a column, a zero column on either side
        std::array<std::uint32_t, w + 2> one_p;
        one_s[0] = one_p[0] = one_s[w + 1] = one_p[w + 1] = 0;
        const std::uint8_t* sh = shadowed.data() + y * w * 4;
        const std::uint8_t* pl = plain.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x) {
            // The shadowed picture's alpha decides for both sums, so they cover the same pixels
            // and their ratio compares like with like.
            const bool opaque = sh[x * 4 + 3] >= 240;
            const std::uint32_t s = std::uint32_t{sh[x * 4]} + sh[x * 4 + 1] + sh[x * 4 + 2];
            const std::uint32_t q = std::uint32_t{pl[x * 4]} + pl[x * 4 + 1] + pl[x * 4 + 2];
            one_s[x + 1] = opaque ? s : 0;
            one_p[x + 1] = opaque ? q : 0;
        }
        // Row y takes the place of row y - 3, which no later pixel needs.
        auto& rs = ring_s[y % 3];
        auto& rp = ring_p[y % 3];
        for (std::size_t c = 0; c < w; ++c) {
            rs[c] = one_s[c] + one_s[c + 1] + one_s[c + 2];
            rp[c] = one_p[c] + one_p[c + 1] + one_p[c + 2];
        }
    };
    // Row 0 is summed ahead of the loop, and each turn then adds the row below before using it, so
    // the ring holds rows r - 1, r and r + 1.
    sum_row(0);
    for (std::size_t r = 0; r < h; ++r) {
        if (r + 1 < h) sum_row(r + 1);
        // At the top and bottom edge only the rows that exist are added. This also keeps the loop
        // away from ring entries not yet filled on row 0.
        const std::size_t first = r == 0 ? 0 : r - 1;
        const std::size_t last = std::min(r + 1, h - 1);
        for (std::size_t c = 0; c < w; ++c) {
            const std::size_t p = r * w + c;
            // Skips the weight but not the row sums, since a neighbouring row may still need them.
            if (d[p] > CUTOUT_SHADOW_BAND) continue;
            std::uint32_t sum_s = 0;
            std::uint32_t sum_p = 0;
            for (std::size_t y = first; y <= last; ++y) {
                sum_s += ring_s[y % 3][c];
                sum_p += ring_p[y % 3][c];
            }
            weights[p] = shadow_weight(sum_s, sum_p, mask[p], d[p]);
        }
    }
}

/// shadow_weights_into one pixel and one neighbour at a time.
void shadow_weights_into_stepwise(std::span<const std::uint8_t> mask, std::span<const std::uint8_t> plain,
                                  std::span<const std::uint8_t> shadowed, std::span<std::uint32_t> d,
                                  std::span<float> weights) {
    constexpr std::size_t w = CUTOUT_WIDTH;
    constexpr std::size_t h = CUTOUT_HEIGHT;
    // Gives the same weights as the ring version: both add the same integers, whose order does not
    // matter, and pass them to the same shadow_weight. Changes to the neighbourhood or the alpha
    // limit have to be made in both.
    hole_distances_into(mask, d);
    for (std::size_t r = 0; r < h; ++r) {
        for (std::size_t c = 0; c < w; ++c) {
            const std::size_t p = r * w + c;
            if (d[p] > CUTOUT_SHADOW_BAND) continue;
            std::uint32_t sum_s = 0;
            std::uint32_t sum_p = 0;
            // The neighbourhood is cut off at the picture's edges, so a corner pixel sums 4 pixels
            // instead of 9.
            for (std::size_t y = r == 0 ? 0 : r - 1; y <= std::min(r + 1, h - 1); ++y) {
                for (std::size_t x = c == 0 ? 0 : c - 1; x <= std::min(c + 1, w - 1); ++x) {
                    const std::size_t q = (y * w + x) * 4;
                    if (shadowed[q + 3] < 240) continue;
                    sum_s += std::uint32_t{shadowed[q]} + shadowed[q + 1] + shadowed[q + 2];
                    sum_p += std::uint32_t{plain[q]} + plain[q + 1] + plain[q + 2];
                }
            }
            weights[p] = shadow_weight(sum_s, sum_p, mask[p], d[p]);
        }
    }
}

}  // namespace

std::vector<float> parchment_shadow_weights(std::span<const std::uint8_t> mask, std::span<const std::uint8_t> plain,
                                            std::span<const std::uint8_t> shadowed) {
    std::vector<std::uint32_t> d(CUTOUT_PIXELS);
    // Starts at zero because pixels beyond the shadow band are left unwritten.
    std::vector<float> weights(CUTOUT_PIXELS, 0.0f);
    shadow_weights_into(mask, plain, shadowed, d, weights);
    return weights;
}

std::vector<float> parchment_shadow_weights_stepwise(std::span<const std::uint8_t> mask,
                                                     std::span<const std::uint8_t> plain,
                                                     std::span<const std::uint8_t> shadowed) {
    std::vector<std::uint32_t> d(CUTOUT_PIXELS);
    std::vector<float> weights(CUTOUT_PIXELS, 0.0f);
    shadow_weights_into_stepwise(mask, plain, shadowed, d, weights);
    return weights;
}

std::expected<TownCutout, std::string> build_town_cutout(const std::shared_ptr<const data::SceneResource>& scene_ptr,
                                                         const desktop::AnmPlayer& camera,
                                                         const desktop::AnmPlayer& menu_backdrop,
                                                         const CutoutArt& art) {
    // The mask, rim, parchments and weights below are views into this block, so it has to stay
    // alive until compose_cutout has run. The finished pixels have storage of their own.
    CutoutScratch scratch(cutout_scratch_bytes());
    auto mask = inflate_cutout_into(art.hole_mask, scratch.take<std::uint8_t>(CUTOUT_PIXELS + 1));
    if (!mask) return std::unexpected(std::move(mask.error()));
    auto rim = inflate_cutout_into(art.burnt_rim, scratch.take<std::uint8_t>(CUTOUT_RGBA_BYTES + 1));
    if (!rim) return std::unexpected(std::move(rim.error()));
    const data::SceneResource& scene = *scene_ptr;

    const auto& objects = scene.index.objects;
    // This object's index is what the cutout keeps as panel_object. The box further down is
    // measured on a different model, MDL_xdtback1.
    const auto panel = std::find_if(objects.begin(), objects.end(),
                                    [](const data::WbxObjectEntry& o) { return o.name == "MDL_xdtback0"; });
    if (panel == objects.end()) return std::unexpected(std::string{"Missing Lathrim parchment"});

    // Works on a copy, so that advancing it for the measurement leaves the page's own player where
    // it was.
    desktop::AnmPlayer frame = menu_backdrop;
    if (frame.scene) desktop::advance_animation(frame);
    desktop::Layers layers = desktop::screen_layers(camera);
    desktop::draw_animation(frame, layers);
    // panel_model and screen_model below point into this list, which therefore has to outlive
    // them.
    const draw::DrawList drawn = desktop::finish_layers(std::move(layers));

    CutoutBoxes boxes;
    const draw::ModelDraw* panel_model = cutout_find_model(scene, drawn, "MDL_xdtback1");
    if (panel_model == nullptr) return std::unexpected(fmt::format("{}MDL_xdtback1", CUTOUT_MODEL_MISSING));
    auto panel_box = model_screen_bounds(scene, *panel_model);
    if (!panel_box) return std::unexpected(std::move(panel_box.error()));
    boxes.panel = *panel_box;
    const draw::ModelDraw* screen_model = cutout_find_model(scene, drawn, "MDL_xdtscr4");
    if (screen_model == nullptr) return std::unexpected(fmt::format("{}MDL_xdtscr4", CUTOUT_MODEL_MISSING));
    auto screen_box = model_screen_bounds(scene, *screen_model);
    if (!screen_box) return std::unexpected(std::move(screen_box.error()));
    boxes.screen = *screen_box;
    // A model without quads or a flat screen box would give infinite or undefined texel positions.
    if (!cutout_box_finite(boxes.panel))
        return std::unexpected(std::string{"Invalid Lathrim top-page model bounds: MDL_xdtback1"});
    // A flat or inverted town box is refused because compose_cutout divides by its width and
    // height. The panel's size is only multiplied, so for it being finite is enough.
    if (!cutout_box_finite(boxes.screen) || boxes.screen.max_x <= boxes.screen.min_x ||
        boxes.screen.max_y <= boxes.screen.min_y)
        return std::unexpected(std::string{"Invalid Lathrim top-page model bounds: MDL_xdtscr4"});

    auto records = data::traverse_scene_records(scene.index);
    if (!records) return std::unexpected(records.error().text());
    // Matches the geometry record to the placed town model by its object number, because the drawn
    // command does not supply the texture coordinates needed here.
    const auto record = std::find_if(records->begin(), records->end(),
                                     [&](const data::WbxModel& m) { return m.object == screen_model->clump_id; });
    if (record == records->end() || record->meshes.empty())
        return std::unexpected(std::string{"Missing town geometry"});
    // Only the first mesh counts: its coordinates give the range and its material the texture.
    const data::ModelMesh& entry = record->meshes.front();
    constexpr float inf = std::numeric_limits<float>::infinity();
    boxes.u_min = inf, boxes.v_min = inf, boxes.u_max = -inf, boxes.v_max = -inf;
    for (const auto& uv : entry.uvs) {
        // Texture coordinates are stored in 256ths, so 128 becomes 0.5 and 256 becomes 1.0.
        const float u = static_cast<float>(uv[0]) / 256.0f;
        const float v = static_cast<float>(uv[1]) / 256.0f;
        boxes.u_min = std::min(boxes.u_min, u);
        boxes.u_max = std::max(boxes.u_max, u);
        boxes.v_min = std::min(boxes.v_min, v);
        boxes.v_max = std::max(boxes.v_max, v);
    }
    // Testing the two minimums is enough: a single coordinate pair sets all four limits, and an
    // empty list leaves all four infinite.
    if (!std::isfinite(boxes.u_min) || !std::isfinite(boxes.v_min))
        return std::unexpected(std::string{"Missing town texture coordinates"});
    if (!entry.material) return std::unexpected(std::string{"Missing town material"});
    const auto material = scene.metadata.material_records.find(*entry.material);
    if (material == scene.metadata.material_records.end())
        return std::unexpected(fmt::format("Missing town material record {}", *entry.material));
    // A material names its texture by object number, which is looked up in the decoded set further
    // down.
    const std::uint32_t town_object = material->second.texture;

    auto textures = data::decode_texture_set(scene.index);
    if (!textures) return std::unexpected(textures.error().text());
    const std::span plain = scratch.take<std::uint8_t>(CUTOUT_RGBA_BYTES);
    const std::span shadowed = scratch.take<std::uint8_t>(CUTOUT_RGBA_BYTES);
    // Shared by both loads: the first has copied its rows into `plain` before the second
    // overwrites them.
    const std::span second_rows = scratch.take<std::uint8_t>(std::size_t{64} * CUTOUT_WIDTH * 4);
    if (auto loaded = load_parchment_into(*textures, scene, "TEX_xdtback0", "TEX_xdtback1", plain, second_rows);
        !loaded)
        return std::unexpected(std::move(loaded.error()));
    if (auto loaded = load_parchment_into(*textures, scene, "TEX_xdtback20", "TEX_xdtback21", shadowed, second_rows);
        !loaded)
        return std::unexpected(std::move(loaded.error()));
    // Fresh scratch memory is zero, as shadow_weights_into requires for the pixels it skips.
    const std::span weights = scratch.take<float>(CUTOUT_PIXELS);
    shadow_weights_into(*mask, plain, shadowed, scratch.take<std::uint32_t>(CUTOUT_PIXELS), weights);

    const auto town_texture = std::find_if(textures->textures.begin(), textures->textures.end(),
                                           [&](const data::TextureRecord& t) { return t.object == town_object; });
    if (town_texture == textures->textures.end()) return std::unexpected(std::string{"Missing town texture"});
    const data::PaletteRecord* palette = cutout_palette(*textures, *town_texture);
    if (palette == nullptr) return std::unexpected(std::string{"Missing town palette"});
    auto town_rgba = data::decode_texture_rgba(*town_texture, palette->entries, 0);
    if (!town_rgba) return std::unexpected(town_rgba.error().text());
    // The sizes are stored as powers of two, so a width_log2 of 8 means 256 texels.
    CutoutTown town{std::move(*town_rgba), 1u << town_texture->width_log2, 1u << town_texture->height_log2};
    // Covers the unchecked reads in compose_cutout: cutout_tap keeps its texels below width and
    // height, so with this many bytes they stay inside the image.
    if (town.rgba.size() < std::size_t{town.width} * town.height * 4)
        return std::unexpected(std::string{"Missing town texture"});

    TownCutout cutout;
    cutout.panel_object = static_cast<std::uint32_t>(panel - objects.begin());
    // The zeros are the transparent pixels of the result, since compose_cutout writes nothing
    // where neither town, rim nor shadow shows.
    cutout.pixels.assign(CUTOUT_RGBA_BYTES, 0);
    if (auto composed = compose_cutout(boxes, town, *mask, *rim, weights, cutout.pixels); !composed)
        return std::unexpected(std::move(composed.error()));
    return cutout;
}

// Adds the picture to the list's textures but returns the sprite instead of appending it, so the
// caller decides where in the drawing order it goes. Without parts or a finite box there is no
// sprite, though the texture has been added by then.
std::optional<draw::Cmd> push_cutout_sprite(const TownCutout& cutout, const data::SceneResource& scene,
                                            const draw::ModelDraw& command, draw::DrawList& list, float dx) {
    // The id is the texture's position in the list, so it has to be read before the push.
    const auto id = static_cast<std::uint32_t>(list.textures.size());
    list.textures.push_back({.id = id,
                             .width = static_cast<std::uint16_t>(CUTOUT_WIDTH),
                             .height = static_cast<std::uint16_t>(CUTOUT_HEIGHT),
                             .format = draw::DrawTextureFormat::Direct32,
                             .pixels = cutout.pixels,
                             .palette = {}});
    // The sprite takes its opacity from the first part, which must exist for front() below.
    if (command.parts.empty()) return std::nullopt;
    const auto box = model_screen_bounds(scene, command);
    if (!box || !cutout_box_finite(*box)) return std::nullopt;
    float alpha = command.parts.front().alpha;
    // clamp would let NaN through, and converting it to a byte is undefined.
    if (std::isnan(alpha)) alpha = 0.0f;
    // An alpha of 1 becomes 128 and 0.5 becomes 64.
    const float o = std::clamp(std::clamp(alpha, 0.0f, 1.0f) * 128.0f, 0.0f, 255.0f);
    const std::array<std::uint8_t, 4> colour{128, 128, 128, static_cast<std::uint8_t>(o)};
    draw::Prim sprite;
    // Two opposite corners describe the sprite. Its u and v count texels, 0 to 512 and 0 to 300,
    // not fractions, and `dx` shifts both corners sideways by the same amount, so the size is
    // kept.
    sprite.vertices = {{.x = box->min_x + dx, .y = box->min_y, .z = 0, .u = 0.0f, .v = 0.0f, .rgba = colour},
                       {.x = box->max_x + dx, .y = box->max_y, .z = 0, .u = 512.0f, .v = 300.0f, .rgba = colour}};
    sprite.state.texture = draw::TextureRef{draw::GeneratedTexture{id}};
    // Clamping keeps the bilinear filter from mixing in texels of the opposite edge at the
    // picture's border.
    sprite.state.wrap = {.mode = draw::WrapMode::Clamp};
    sprite.state.tcc = true;
    sprite.state.bilinear = true;
    sprite.state.function = draw::TextureFunction::Modulate;
    sprite.state.scissor = draw::FULL_FRAME_SCISSOR;
    sprite.state.depth = draw::Depth::NONE;
    sprite.state.blend = draw::Blend::ALPHA;
    sprite.state.scale_class = draw::ScaleClass::Centre;
    sprite.state.alpha_test = draw::AlphaTest::NONE;
    sprite.gouraud = false;
    sprite.kind = draw::PrimKind::Sprites;
    return draw::Cmd{std::move(sprite)};
}

}  // namespace ostwend::toppage

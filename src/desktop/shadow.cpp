#include "desktop/shadow.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ostwend::desktop {
namespace {

// Offsets in sixteenths of a pixel before the spread scaling; n copies use the n entries from n (n − 1) / 2.
constexpr std::array<std::array<std::int32_t, 2>, 10> COPY_OFFSETS{{
    {0, 0},
    {16, 16}, {-16, -16},
    {0, 14}, {-14, -8}, {14, -8},
    {16, 16}, {-16, 16}, {16, -16}, {-16, -16},
}};

float copy_offset(std::int32_t spread, std::int32_t value) {
    return static_cast<float>((spread * value) >> 4) / 16.0f;  // the shift rounds toward minus infinity
}

}  // namespace

std::vector<ShadowSpec> default_shadow_specs() {
    return {
        ShadowSpec{.casters = {}, .layer = 2, .width = 256, .height = 256, .mode = 1, .alpha = 48, .copies = 1, .spread = 14},
        ShadowSpec{.casters = {}, .layer = 2, .width = 128, .height = 128, .mode = 1, .alpha = 32, .copies = 2, .spread = 14},
    };
}

std::optional<draw::ShadowRequest> shadow_request(ShadowSpec& spec, const std::array<float, 4>& rect) {
    if (spec.casters.empty()) return std::nullopt;
    draw::ShadowRequest request;
    std::vector<draw::ShadowCaster> casters = std::exchange(spec.casters, {});

    if (spec.mode == 2 || spec.mode == 3) {
        draw::ShadowCaster merged;
        merged.weight = 128;
        for (auto caster = casters.rbegin(); caster != casters.rend(); ++caster) {
            const std::uint64_t base = merged.polygons.size();
            for (auto& polygon : caster->polygons) merged.polygons.push_back(std::move(polygon));
            for (const auto& item : caster->rebuild_items)
                merged.rebuild_items.push_back({item.first + base, item.end + base, item.job});
        }
        request.casters.push_back(std::move(merged));
    } else {
        request.casters = std::move(casters);
    }

    std::uint32_t copies = 1;
    if (spec.mode == 0 || spec.mode == 1) {
        copies = spec.copies;
        if (copies > 4) {
            std::fputs("unsupported Lathrim shadow copy count\n", stderr);
            std::abort();
        }
    }
    const std::uint32_t first = copies * (copies - 1) / 2;
    for (std::uint32_t i = 0; i < copies; ++i) {
        const auto& offset = COPY_OFFSETS[first + i];
        request.copies.push_back({copy_offset(spec.spread, offset[0]), copy_offset(spec.spread, offset[1])});
    }

    request.rect = rect;
    request.width = spec.width;
    request.height = spec.height;
    request.alpha = spec.alpha;
    return request;
}

}  // namespace ostwend::desktop

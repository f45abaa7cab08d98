#pragma once

// A character whose weapon can trail its ribbon: the body "body" ("CMP_trall" with both hands and 26 looping
// motion clips "ANM_m00".."ANM_m25"), the weapon "wpn" whose models go to the hands with the dummies
// "DMY_xdummy_w01".. it is given, and a catalogue whose weapon (3, 7) is "wpn" with an aura.

#include "data/archive/lathrim_catalog.hpp"
#include "data/scene/wbx_types.hpp"

#include "support/animation_builder.hpp"
#include "support/catalog_builder.hpp"
#include "support/wbx_builder.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::support {

/// The weapon with the dummies of the given numbers (1-based) at (10 n, 0, 0), or at `lift` n above the grip
/// when it is set; names without a dummy record are listed as `named_only`.
inline std::vector<std::uint8_t> ribbon_weapon(const std::vector<std::uint32_t>& dummies,
                                               const std::vector<std::uint32_t>& named_only = {},
                                               float lift = 0.0f) {
    WbxBuilder b;
    b.version(0x100).name("wpn");
    for (const char* name : {"ROOT", "MDL_wpnr", "MDL_wpnl", "MDL_wpn"}) b.object(name);
    std::uint32_t next = 4;
    for (const std::uint32_t n : named_only) {
        b.object(fmt::format("DMY_xdummy_w{:02}", n));
        ++next;
    }
    for (const std::uint32_t n : dummies) {
        const float at = static_cast<float>(n);
        b.object(fmt::format("DMY_xdummy_w{:02}", n));
        b.record(data::WBX_KIND_DUMMY, LeWriter{}
                                           .u32(next++)
                                           .u32(f32_bits(lift == 0.0f ? 10.0f * at : 0.0f))
                                           .u32(0)
                                           .u32(f32_bits(lift * at))
                                           .take());
    }
    b.record(0x0005, {});
    return b.build();
}

inline std::vector<std::string> ribbon_clip_names() {
    std::vector<std::string> names;
    for (int i = 0; i < 26; ++i) names.push_back(fmt::format("ANM_m{:02}", i));
    return names;
}

inline WbxBuilder ribbon_body() {
    BodyScene body{.name = "body", .model_name = "CMP_trall"};
    body.motion_clip_names = ribbon_clip_names();
    body.motion_clips = 26;
    body.motion_loop_mask = (1u << 26) - 1;
    return body_scene(body);
}

inline data::Catalog ribbon_catalog(std::string aura) {
    return data::build_catalog(catalog_document({equipment_row(3, 7)
                                                     .set("resource", json_string("wpn"))
                                                     .set("aura", std::move(aura))
                                                     .set("english_name", json_string("Oak Staff"))
                                                     .text()})
                                   .text())
        .value();
}

}  // namespace ostwend::support

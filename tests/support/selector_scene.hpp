#pragma once

// The file selection's scene as the front end loads it from the synthetic disc's containers, with further
// members (the avatars a preview needs) beside them. Header-only; its users link the client library.

#include "client/frontend/selector_assets.hpp"
#include "data/disc/release_data.hpp"
#include "support/archive_fixture.hpp"
#include "support/frontend_disc.hpp"
#include "support/lathrim_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

using SelectorMembers = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

/// The synthetic disc's DATA.BIN containers with the extra members, stored as "<name>.wbx".
inline std::shared_ptr<const data::Archive> selector_archive(const std::string& dir, const SelectorMembers& extra = {}) {
    // A test's own member takes the place of the synthetic DATA.BIN's member of the same name.
    SelectorMembers members;
    for (auto& [name, bytes] : frontend_archive_members()) {
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& m) { return m.first == name; });
        if (!replaced) members.emplace_back(name + ".cmp", std::move(bytes));
    }
    for (const auto& [name, bytes] : extra) members.emplace_back(name + ".wbx", bytes);
    return archive_of_members(dir, members);
}

inline client::SelectorScene selector_scene(std::shared_ptr<const data::Archive> archive) {
    const std::vector<std::uint8_t> program = synthetic_quil_01();
    auto scene = client::load_file_selection_assets(std::move(archive), program, data::embedded_release());
    EXPECT_TRUE(scene.has_value()) << scene.error();
    return scene ? std::move(*scene) : client::SelectorScene{};
}

}  // namespace ostwend::support

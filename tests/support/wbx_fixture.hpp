#pragma once

// Built containers parsed for tests of the data library.

#include "data/scene/wbx_index.hpp"

#include "support/wbx_builder.hpp"

#include <gtest/gtest.h>

namespace ostwend::support {

/// The index of a built container; a container that does not parse fails the test and gives an empty index.
inline data::WbxIndex parsed_index(const WbxBuilder& builder) {
    auto index = data::parse_wbx_index(builder.shared());
    EXPECT_TRUE(index.has_value()) << index.error().text();
    return index ? std::move(*index) : data::WbxIndex{};
}

}  // namespace ostwend::support

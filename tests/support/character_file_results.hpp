#pragma once

// The check of what a read of a per-character file returned: a record, or a refusal with one message.

#include "client/records/character_file_store.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ostwend::support {

/// Expects a record (possibly none, for a missing file) when `message` is none, else an invalid-data error
/// with exactly that message.
template <class Read>
void expect_character_file_read(const Read& read, const std::optional<std::string>& message) {
    if (!message) {
        ASSERT_TRUE(read.has_value()) << read.error().message;
        return;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), (client::CharacterFileError{client::CharacterFileErrorKind::InvalidData, *message}));
}

}  // namespace ostwend::support

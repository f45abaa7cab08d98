#pragma once

// The field's statues and symbol bodies kept in step with the server's descriptions, their identity checks, and
// the two triggers shared field events send.

#include "client/field/field_object_types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostwend::client {

struct FieldScene;

inline constexpr std::string_view STATUE_IDENTITY_CHANGED = "retained statue identity changed";
inline constexpr std::string_view SYMBOL_IDENTITY_CHANGED = "retained Symbol identity changed";

/// The clip name of a statue kind (38..44) and column: 0 played by a trigger, 1 the statue's own, 2 by a reset;
/// none outside the table.
std::optional<std::string_view> statue_clip_name(std::uint8_t kind, std::size_t column);

/// Builds, checks and replaces statues in list order, then prunes; the builder's text, "invalid Lathrim statue
/// kind {}", the missing clip's "not found: {}" or `STATUE_IDENTITY_CHANGED` ends it with the entries before kept.
std::expected<void, std::string> sync_field_statues(FieldScene& scene, bool full, bool prune, bool force,
                                                    std::span<const StatueUpdate> entries);

/// As for statues, symbols first; the builder's text or `SYMBOL_IDENTITY_CHANGED`.
std::expected<void, std::string> sync_field_symbols(FieldScene& scene, bool full, bool prune, bool force,
                                                    std::span<const SymbolUpdate> entries);

/// Starts the statue's trigger clip once; an unknown id waits for the statue's first entry.
void trigger_statue(FieldScene& scene, std::uint64_t id);

/// Marks a held, unused symbol used.
void trigger_symbol(FieldScene& scene, std::uint64_t id);

}  // namespace ostwend::client

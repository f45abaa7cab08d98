#pragma once

// The account session's verdicts on the player's actions as the field UI compares them.

#include "protocol/admission/server_outcome.hpp"

namespace ostwend::fieldui {

/// Whether two outcomes are the same: the same variant (codes 0 and 1 are one) with the same values of the fields
/// that variant carries, optional items and player ids compared as options; a code without values by code alone.
bool outcome_eq(const protocol::ServerOutcome& a, const protocol::ServerOutcome& b);

}  // namespace ostwend::fieldui

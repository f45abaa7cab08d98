#pragma once

// The synthetic archives of the test release: what the front end, the first town and the surface field load.

#include <cstdint>
#include <string>
#include <vector>

namespace ostwend::support {

/// The synthetic archive's member "xasc00": "CLT_xasc00" with a 16-colour palette.
std::vector<std::uint8_t> synthetic_selector_member();

/// The synthetic archive the test release indexes under a known disc path ("DATA/DATA.BIN",
/// "STREAM/STRCMN.BIN" or "DATA/VORN.BIN"); empty for any other path. Built once a program.
const std::vector<std::uint8_t>& synthetic_archive(const std::string& disc_path);

}  // namespace ostwend::support

#pragma once

// The personal-menu check: the game's menu code and records in QUIL_00.ELF compared with the values the client
// carries for its personal menu, ending in the UI evidence of the root menu.

#include "gen/ui_evidence.hpp"

#include <expected>
#include <string>

namespace ostwend::data {
struct DiscImage;
struct DiscRevision;
}  // namespace ostwend::data

namespace ostwend::gen {

struct MainProgram;

/// The UI evidence once every check passed; the first failing check's message otherwise (the main program's
/// opening and read texts, "Lathrim {label} at {address} is {found}, expected {word}", the record messages).
std::expected<UiEvidence, std::string> extract_menu_layout(const data::DiscImage& disc, const data::DiscRevision& revision);
/// The same from a main program already opened and identified (a root-town build opens it once).
std::expected<UiEvidence, std::string> extract_menu_layout(const MainProgram& program);

}  // namespace ostwend::gen

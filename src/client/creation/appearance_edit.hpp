#pragma once

// The second creation screen: after the class's entry animation the player edits model, colour and the two body
// choices on five rows beside the turning preview; "Done" hands the appearance on, cancel plays the way back.

#include "client/creation/creation_assets.hpp"
#include "client/creation/creation_avatar.hpp"
#include "client/creation/creation_cursor.hpp"
#include "data/tables/lathrim_creation.hpp"
#include "draw/draw_list.hpp"
#include "input/pad_types.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostwend::data {
class Archive;
}

namespace ostwend::client {

enum class AvatarSlot : std::uint8_t { None = 0, Pending = 1, Shown = 2 };
enum class AppearanceResult : std::uint8_t { Confirmed = 0, Cancelled = 1, Pending = 2 };
enum class AppearancePhase : std::uint8_t { Entry = 0, Editing = 1, Confirmed = 2, Returning = 3 };

struct AppearanceEditScreen {
    desktop::FontBundle fonts;
    desktop::NameSubstitution name_substitution;
    fieldui::SkinSheets skins;  // the main window sheet only
    desktop::AnmPlayer camera_clip;
    desktop::AnmPlayer background_clip;
    desktop::AnmPlayer entry_stage_clip;
    desktop::AnmPlayer steady_stage_clip;
    std::array<desktop::AnmPlayer, 4> entry_clips;   // by class group
    std::array<desktop::AnmPlayer, 4> static_clips;  // by class group
    std::array<desktop::AnmPlayer, 6> colour_clips;
    desktop::AnmPlayer return_stage_clip;
    desktop::AnmPlayer return_class_clip;
    std::optional<CreationAvatar> avatar;
    std::optional<CreationAvatar> pending_avatar;  // shown from the next step on
    std::array<CreationCursor, 4> cursors;         // row, model, body row, body column
    data::CreationAppearance appearance;
    std::vector<SoundRequest> sound_requests;
    std::optional<std::string> avatar_error;
    std::shared_ptr<const data::Archive> source;
    CreationScene scene;
    std::uint64_t class_index = 0;
    std::uint32_t confirm_mask = 0x20;  // fixed: this screen never takes the front end's confirm button
    AvatarSlot avatar_slot = AvatarSlot::None;
    AppearanceResult result = AppearanceResult::Pending;
    AppearancePhase phase = AppearancePhase::Entry;
};

/// The class's animation group: 2, 3, 1, 0, 1, 1 for classes 0..5.
std::uint8_t creation_class_group(std::uint64_t class_index);

/// The screen, or the first failure's text (as the class selection's load, then the skin's).
std::expected<AppearanceEditScreen, std::string> load_appearance_edit_screen(std::shared_ptr<const data::Archive> source,
                                                                            desktop::FontBundle fonts,
                                                                            std::string_view digest);

/// A new visit for the class (above 5: 5), from the entry animation.
void open_appearance_edit_screen(AppearanceEditScreen& screen, std::uint64_t class_index);

/// Editing again after point allocation was cancelled: no result, the appearance and avatar kept.
void resume_appearance_edit_screen(AppearanceEditScreen& screen);

/// Builds the pending avatar of the appearance; a failure stores its text and shows no avatar.
void rebuild_creation_avatar(AppearanceEditScreen& screen);

/// One step: the phase's animation, the editor's input while an avatar is shown, and the picture.
draw::DrawList appearance_edit_screen(AppearanceEditScreen& screen, const input::PadFrame& pad);

}  // namespace ostwend::client

#pragma once

// The live options changed by the options overlay and the console's panel, pushed on to the mode, the
// renderer and the sound, and saved back to settings.xml when they differ from it.

#include "client/console/console_raster.hpp"
#include "client/settings/options_action.hpp"

namespace ostwend::client {

struct ClientApp;
struct OptionsSnapshot;

/// One overlay request; for tags 0..65 every option is then pushed on again and the options marked changed;
/// tags 66 and 67 save, close the overlay unless the save failed, and let go of every held key.
void apply_setting_action(ClientApp& app, const OptionsAction& action);

/// One hit of the console's panel. It changes the live options without marking them changed.
void apply_console_hit(ClientApp& app, const ConsoleAction& action);

/// Writes the live options to settings.xml when they changed; true when nothing had to be saved or the save
/// succeeded. A failure is logged and kept in `save_error`, and the options stay marked for the next try.
bool save_settings_if_changed(ClientApp& app);

/// The live options copied into the settings record, as a save writes them.
void store_live_options(ClientApp& app);

/// The live options as the options overlay shows them; the resolution is the window's size while borderless.
OptionsSnapshot live_options_snapshot(const ClientApp& app);

}  // namespace ostwend::client

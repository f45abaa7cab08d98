/*
 * Runs one start of the client from its arguments to an exit code. Each step works on what earlier
 * ones gave: settings supply defaults that the arguments change, the admitted disc gives the
 * image, the image gives the controller tables and the archive, and the mode is built from these.
 * The checks that need little come first, so printing the version, checking the settings or
 * checking the connection ends before the disc is admitted. At the end either the headless capture
 * or the windowed client takes the mode over, and its result becomes the exit code.
 */
#include "client/shell/client_main.hpp"

#include "client/frontend/frontend_build.hpp"
#include "client/shell/connection_check.hpp"
#include "client/console/console_font.hpp"
#include "client/shell/data_root.hpp"
#include "client/shell/fatal_error.hpp"
#include "client/shell/game_window.hpp"
#include "client/capture/headless_capture.hpp"
#include "client/shell/launch_options.hpp"
#include "client/shell/logging.hpp"
#include "client/input/key_script.hpp"
#include "client/input/pad_log.hpp"
#include "client/settings/settings.hpp"
#include "client/shell/starting_mode.hpp"
#include "client/town/lathrim_town.hpp"
#include "client/settings/utf8.hpp"
#include "client/shell/version.hpp"
#include "data/archive/archive_verify.hpp"
#include "data/disc/disc_source.hpp"
#include "data/disc/iso.hpp"
#include "data/disc/lathrim_disc.hpp"
#include "data/disc/release_data.hpp"
#include "gs/gs_renderer.hpp"
#include "input/pad_host.hpp"
#include "platform/logging.hpp"
#include "protocol/client/account_session.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace ostwend::client {

namespace {

constexpr std::string_view LOOPBACK_SERVER = "127.0.0.1:24801";

// Compared with the part of the mode before a colon, so a mode may carry further text after it. A
// name added here needs its own branch in client_main, or it falls through to build_starting_mode.
constexpr std::array<std::string_view, 5> MODES = {"game", "lathrim-town", "lathrim-name-entry",
                                                   "lathrim-class-selection", "lathrim-point-allocation"};

bool has_argument(std::span<const std::string> arguments, std::string_view word) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& a) { return a == word; });
}

/// The mode's name: its text up to the first ":".
std::string_view mode_name(std::string_view mode) { return mode.substr(0, mode.find(':')); }

platform::SocketAddress to_socket_address(const ServerAddress& a) {
    return platform::SocketAddress{.ipv6 = a.ipv6, .address = a.bytes, .port = a.port, .scope_id = a.scope_id};
}

/// Logs text at ERROR and gives the exit code.
int error_exit(const platform::Logger& log, std::string_view text, int code) {
    log.error("{}", text);
    platform::flush_logs();
    return code;
}

[[noreturn]] void report_disc_open_failure(const std::filesystem::path& path, std::string_view error) {
    show_fatal_error(fmt::format("Cannot open the verified Lathrim disc image at {}.\n\n{}", path.string(), error));
}

}  // namespace

int client_main(std::span<const std::string> arguments) {
    init_logging();
    const platform::Logger log("ostwend_client::startup");

    std::fputs((version_banner() + "\n").c_str(), stdout);
    std::fflush(stdout);
    // Answered before the settings are loaded, so the version can be had even when they are
    // broken.
    if (has_argument(arguments, "-V") || has_argument(arguments, "--version")) return 0;

    const DataRoot root = resolve_data_root();
    auto loaded = load_settings(root);
    // The next line takes the value out of loaded, so the code counts on show_fatal_error not
    // returning. The same holds for its other calls below.
    if (!loaded) show_fatal_error(loaded.error());
    const Settings settings = std::move(*loaded);
    if (has_argument(arguments, "--check-settings")) return 0;

    LaunchOptions options = launch_defaults(settings, root);
    // The first argument is the program's name. An empty list is passed as it is, because
    // subspan(1) needs at least one element.
    const auto read = read_launch_arguments(arguments.empty() ? arguments : arguments.subspan(1), options);
    if (!read) return error_exit(log, read.error(), 2);
    if (*read == ArgumentsRead::Help) {
        std::fputs(std::string(USAGE_TEXT).c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }

    // The server address: --connect, the settings' address for the plain normal launch, else loopback.
    platform::SocketAddress address = *platform::SocketAddress::parse(LOOPBACK_SERVER);
    if (options.connect_address) {
        const std::string_view name = mode_name(options.mode);
        if (name != "game" && name != "lathrim-town")
            return error_exit(log, "--connect is only valid with Lathrim's normal launch or --mode lathrim-town", 2);
        address = *options.connect_address;
    } else if (options.mode == "game" && !options.check_disc) {
        // A disc check keeps the loopback address, which it does not use, so an address in the
        // settings that can't be resolved doesn't stop it.
        auto resolved = resolve_server_address(settings);
        if (!resolved) show_fatal_error(resolved.error());
        address = to_socket_address(*resolved);
    }

    // Comes before the disc steps, so a connection can be checked without a disc image.
    if (options.check_connection) {
        const auto anchor = data::embedded_release().text(TRUST_ANCHOR_FILE).value_or("");
        auto checked = run_connection_check(address, options.server_name, options.tls_ca, anchor);
        if (!checked) return error_exit(log, "Connection verification failed: " + checked.error(), 1);
        log.info("Verified secure connection to {}", address.to_string());
        platform::flush_logs();
        return 0;
    }

    if (options.dev_start)
        return error_exit(log,
                          fmt::format("--dev-start {}: {}", *options.dev_start,
                                      "--dev-* options are rejected by release builds"),
                          2);

    // Tested before the disc is admitted, so a mistyped mode is reported without that work.
    if (std::find(MODES.begin(), MODES.end(), mode_name(options.mode)) == MODES.end())
        return error_exit(log,
                          "Lathrim supports normal launch, --mode lathrim-town, --mode lathrim-class-selection, "
                          "--mode lathrim-point-allocation, or --mode lathrim-name-entry",
                          2);

    if (const auto notice = data::no_release_notice(data::embedded_release())) log.warn("{}", *notice);
    auto admitted = data::run_disc_admission(options.disc_path);
    if (!admitted) {
        // A disc check reports by log and exit code 1; a normal start shows the error as fatal.
        if (options.check_disc) return error_exit(log, admitted.error(), 1);
        show_fatal_error(admitted.error());
    }
    log.info("Verified Lathrim disc SHA-256: {}", admitted->digest);
    // A disc check covers admission alone; opening the image and reading its files below are not
    // part of it.
    if (options.check_disc) {
        platform::flush_logs();
        return 0;
    }

    const std::filesystem::path image_path = admitted->image_path;
    auto image = data::open_disc_image(admitted->source, *admitted);
    if (!image) report_disc_open_failure(image_path, image.error().text());
    if (auto gcmnf = data::read_verified_gcmnf(*image); !gcmnf) report_disc_open_failure(image_path, gcmnf.error().text());

    // The controller reader runs over the two tables of the second executable.
    auto quil_01 = data::read_disc_file(*image, "QUIL_01.ELF");
    if (!quil_01) return error_exit(log, "Lathrim controller: " + quil_01.error().text(), 1);
    auto pad_host = input::new_pad_host(*quil_01);
    if (!pad_host) return error_exit(log, "Lathrim controller: " + pad_host.error().text(), 1);
    pad_host->disable_dpad_movement = settings.disable_dpad_movement;

    constexpr std::string_view DATA_ARCHIVE = "DATA/DATA.BIN";
    auto archive = data::open_disc_archive(*image, DATA_ARCHIVE);
    if (!archive) return error_exit(log, fmt::format("{}: {}", DATA_ARCHIVE, archive.error().text()), 1);
    log.info("DATA.BIN: {} members, {} compressed bytes, {} resident source bytes", data::member_count(**archive),
              data::source_length(**archive), data::resident_source_bytes(**archive));

    // Read before any mode is built, so an unusable log ends the run early with code 2. It goes to
    // the headless or the windowed run, whichever follows.
    std::optional<ReplayQueue> replay;
    if (options.replay) {
        auto loaded_replay = load_pad_log(*options.replay);
        if (!loaded_replay) return error_exit(log, loaded_replay.error(), 2);
        // At ERROR, so that a replayed run says so whatever the log filter.
        log.error("replay: {} frames from {}", count_replay_frames(*loaded_replay), options.replay->string());
        replay = std::move(*loaded_replay);
    }

    // Only the headless run is given the keys, yet a script that fails to load ends a windowed
    // start as well.
    KeyScript keys;
    if (options.keys) {
        auto loaded_keys = load_key_script(*options.keys);
        if (!loaded_keys) return error_exit(log, loaded_keys.error(), 2);
        keys = std::move(*loaded_keys);
    }

    const gs::GsAssets renderer_input{*archive};
    // A headless run keeps its own time and waits for its sessions' answers.
    const bool headless = options.webp_path || options.shot_requested;
    // One pacing object is shared by the mode and the headless run; windowed, the pointer is null.
    // The modes from build_starting_mode get none.
    std::shared_ptr<StepPacing> pacing = headless ? std::make_shared<StepPacing>() : nullptr;
    // Each branch below replaces this error, so the test after them sees that branch's own result.
    std::expected<std::unique_ptr<ClientMode>, std::string> mode = std::unexpected(std::string());
    if (mode_name(options.mode) == "lathrim-town") {
        // Takes the optional from the options, not address, so that the callee can tell a given
        // server from the loopback default.
        auto town = load_direct_town(image_path, *archive, options.connect_address, data::embedded_release(), pacing);
        if (!town) return error_exit(log, town.error(), 1);
        mode = std::make_unique<TownClientMode>(std::move(*town), image->source);
    } else if (mode_name(options.mode) == "game") {
        auto built = build_frontend_mode(
            image_path, FrontendDisc{.source = admitted->source, .admission = *admitted, .archive = *archive},
            FrontendLaunch{.connection = {.address = address,
                                          .server_name = options.server_name,
                                          .trust_anchor_path = options.tls_ca,
                                          .built_in_anchor = std::string(
                                              data::embedded_release().text(TRUST_ANCHOR_FILE).value_or(""))},
                           .notification_store = root.path / "Data" / "Notifications",
                           .preference_store = root.path / "Data" / "InventoryPreferences",
                           .pacing = pacing});
        if (!built) return error_exit(log, built.error(), 1);
        mode = std::move(*built);
    } else {
        // The MODES test above leaves only name entry, class selection and point allocation for
        // this branch.
        mode = build_starting_mode(mode_name(options.mode), *archive, *quil_01, data::embedded_release());
    }
    if (!mode) return error_exit(log, mode.error(), 2);
    // The login screen's players-online probes run on threads of their own; they end before the program does.
    struct ProbeJoin {
        // As a destructor this runs on both returns below, after the client has finished and its
        // exit code is known.
        ~ProbeJoin() { protocol::join_server_status_probes(); }
    } probe_join;

    std::filesystem::path png_path = options.shot_path.value_or(std::filesystem::path{});
    std::optional<std::filesystem::path> webp_path = options.webp_path;
    // The ending decides the format whatever its case: a shot path of A.WEBP moves to webp_path,
    // replacing one given there, and png_path is left empty.
    if (ends_with_ignoring_ascii_case(png_path.string(), ".webp")) {
        webp_path = png_path;
        png_path.clear();
    }
    if (headless) {
        HeadlessInput input{.mode = std::move(*mode),
                            .pad_host = std::move(*pad_host),
                            .replay = std::move(replay),
                            .png_path = std::move(png_path),
                            .webp_path = std::move(webp_path),
                            .console_font = options.console
                                                ? load_console_font_assets(*image, **archive, data::embedded_release())
                                                : nullptr,
                            .keys = std::move(keys),
                            .pacing = std::move(pacing)};
        return run_headless_capture(std::move(input), options, settings, [&] {
            return new_headless_renderer(renderer_input, render_settings_of(options));
        });
    }

    // The headless branch loads the console font up front; here only a function that loads it is
    // passed on. It refers to image and archive in this frame, so it must not be called after
    // run_windowed_client returns.
    WindowedInput windowed{.mode = std::move(*mode),
                           .pad_host = std::move(*pad_host),
                           .replay = std::move(replay),
                           .image_path = image_path,
                           .renderer_input = renderer_input,
                           .load_console_font = [&] {
                               return load_console_font_assets(*image, **archive, data::embedded_release());
                           }};
    return run_windowed_client(std::move(windowed), options, settings, root);
}

}  // namespace ostwend::client

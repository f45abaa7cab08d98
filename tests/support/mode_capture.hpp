#pragma once

// Headless captures of a client mode for the end-to-end tests: a mode run for some frames over an archive's
// assets, its PNG checked by pngcheck and read back. Header-only, so that only the suites that use it link the
// client library for it.

#include "client/capture/headless_capture.hpp"
#include "client/settings/settings.hpp"
#include "client/shell/client_mode.hpp"
#include "client/shell/launch_options.hpp"
#include "data/archive/archive.hpp"
#include "gs/asset_services.hpp"
#include "input/pad_host.hpp"
#include "support/lathrim_fixture.hpp"
#include "support/test_paths.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostwend::support {

inline std::vector<std::uint8_t> read_capture_bytes(const std::filesystem::path& path) {
    return read_file(path.string());
}

inline void expect_pngcheck(const std::filesystem::path& path) {
    const auto checked = run_capture("pngcheck -v " + path.string() + " 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.output;
}

/// Pixels of an RGBA frame that differ from the clear colour (0xAABBGGRR).
inline std::size_t painted_pixels(const std::vector<std::uint8_t>& rgba, std::uint32_t clear) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        n += rgba[i] != (clear & 0xFF) || rgba[i + 1] != ((clear >> 8) & 0xFF) || rgba[i + 2] != ((clear >> 16) & 0xFF);
    return n;
}

/// Runs `mode` headless for `frames` frames over `archive`'s assets and returns the PNG it wrote into the scratch
/// folder `name` (checked by pngcheck); empty when the run failed.
inline std::vector<std::uint8_t> capture_mode_png(std::unique_ptr<client::ClientMode> mode,
                                                  std::shared_ptr<const data::Archive> archive,
                                                  const std::string& name, std::uint32_t frames = 40) {
    auto host = input::new_pad_host(synthetic_quil_01());
    EXPECT_TRUE(host.has_value());
    if (!mode || !host) return {};
    const auto png = scratch_dir(name) / "shot.png";
    client::LaunchOptions options;
    options.frames = frames;
    options.frames_given = true;
    client::HeadlessInput input{.mode = std::move(mode), .pad_host = std::move(*host), .png_path = png};
    testing::internal::CaptureStdout();
    const int code = client::run_headless_capture(std::move(input), options, client::Settings{}, [&archive] {
        return client::new_headless_renderer(gs::GsAssets{archive}, {});
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0);
    expect_pngcheck(png);
    return read_capture_bytes(png);
}

}  // namespace ostwend::support

// The options overlay host on an EGL surfaceless context: frames drawn into an offscreen framebuffer and read
// back, and the game's picture drawn after an overlay frame.

#include "client/options/player_options.hpp"

#include "client/options/options_tabs.hpp"
#include "client/shell/game_window.hpp"
#include "gs/frame_capture.hpp"
#include "platform/gl_device.hpp"
#include "support/test_paths.hpp"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <fstream>

namespace ostwend::client {
namespace {

/// Elapsed time and display size as a window would give them, without a window.
class OptionsHostTestAdapter final : public OptionsInputAdapter {
public:
    std::optional<std::string> attach() override {
        // Returns before touching the key map, so a refused attach leaves Dear ImGui's input state
        // alone.
        if (attach_error) return attach_error;
        // The map's values are indices into KeysDown, so process_event has to use the same offset
        // of 400 for Escape to be recognised.
        for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeyMap[k] = 400 + k;  // keys as a backend maps them
        return std::nullopt;
    }
    std::optional<std::string> detach() override {
        // Only counts, so a test can tell one detach from two.
        ++detached;
        return std::nullopt;
    }
    /// Any event stands for a press of Escape.
    std::optional<std::string> process_event(const SDL_Event&) override {
        // The key is set down and not released here, so it stays down until something else clears
        // it.
        ImGui::GetIO().KeysDown[400 + ImGuiKey_Escape] = true;
        return std::nullopt;
    }
    std::optional<std::string> new_frame() override {
        // Read before this frame's delta has been added, so the gap between two entries is the
        // step taken by the earlier of the two frames.
        times.push_back(ImGui::GetTime());
        ImGui::GetIO().DeltaTime = delta;
        return std::nullopt;
    }
    std::optional<std::string> prepare_render() override { return std::nullopt; }

    std::optional<std::string> attach_error;
    int detached = 0;
    float delta = 1.0f / 60.0f;  // what the window's clock measured
    std::vector<double> times;   // Dear ImGui's time at each frame's start
};

OptionsAdapterMaker options_host_test_window(std::optional<std::string> attach_error = std::nullopt) {
    // The error is captured by value and copied into each adapter made. A test that wants a later
    // attach to succeed has to clear the adapter's own copy.
    return [attach_error]() -> std::expected<std::unique_ptr<OptionsInputAdapter>, std::string> {
        auto adapter = std::make_unique<OptionsHostTestAdapter>();
        adapter->attach_error = attach_error;
        return adapter;
    };
}

/// An RGBA8 framebuffer of the context, cleared to one colour.
struct OptionsHostTarget {
    GLuint texture = 0;
    GLuint framebuffer = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    OptionsHostTarget(std::uint32_t w, std::uint32_t h, const float (&clear)[4]) : width(w), height(h) {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        glTextureStorage2D(texture, 1, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
        // Clearing a framebuffer obeys the scissor test, so one left on by earlier drawing would
        // leave part of the target uncleared. The former state is put back to keep the setup from
        // changing what the overlay finds.
        const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        glDisable(GL_SCISSOR_TEST);
        glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, clear);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    ~OptionsHostTarget() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    OptionsTarget target() const { return {framebuffer, width, height}; }

    /// The pixel at (x, y) counted from the top-left.
    std::array<int, 4> pixel(std::uint32_t x, std::uint32_t y) const {
        std::array<std::uint8_t, 4> p{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // OpenGL counts rows from the bottom, so y is turned over: in a target 720 high, y = 0
        // reads row 719.
        glReadPixels(static_cast<GLint>(x), static_cast<GLint>(height - 1 - y), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     p.data());
        return {p[0], p[1], p[2], p[3]};
    }
};

class OptionsHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = platform::make_gl_device(platform::GlSurface{.window = nullptr, .debug = true});
        // Skipping leaves device null, and TearDown still runs, which is why it tests the pointer
        // before using it.
        if (!made) GTEST_SKIP() << "no EGL surfaceless context: " << made.error().text();
        device = std::move(*made);
    }
    void TearDown() override {
        // Members are destroyed in reverse order of declaration, so device would go before host.
        // Releasing the adapter and the Dear ImGui state here keeps the device alive while they
        // go, and errors raised on the way are still collected below.
        host.adapter.reset();
        host.imgui.reset();
        if (device)
            for (const auto& e : device->take_errors()) ADD_FAILURE() << "GL error: " << e;
    }

    OptionsOverlay host;
    OptionsSnapshot snapshot;
    std::unique_ptr<platform::GpuDevice> device;
};

// Multiples of 1/255 are stored in RGBA8 without rounding error, so untouched pixels can be
// compared exactly with 200, 0, 200, 255.
constexpr float OPTIONS_HOST_CLEAR[4] = {200.0f / 255.0f, 0.0f, 200.0f / 255.0f, 1.0f};

TEST_F(OptionsHostTest, TheWindowIsCentredAndScaledOverTheSurface) {
    struct Case {
        std::uint32_t width, height;
        float x, y, w, h;  // the window's place and size
    };
    // The base size is 620 x 440, centred: (1280 - 620) / 2 = 330 and (720 - 440) / 2 = 140. At
    // 1920 x 1080 the scale is 1.5, giving 930 x 660. The two small surfaces both use 0.85, giving
    // 527 x 374, so the scale does not shrink further between them.
    const Case cases[] = {
        {1280, 720, 330.0f, 140.0f, 620.0f, 440.0f},
        {1920, 1080, 495.0f, 210.0f, 930.0f, 660.0f},
        {800, 600, 136.5f, 113.0f, 527.0f, 374.0f},
        {640, 480, 56.5f, 53.0f, 527.0f, 374.0f},
    };
    set_options_open(host, true);
    // The window's background (0.035, 0.075, 0.1 at 0.98) over the clear colour, stored as it is.
    const std::array<int, 4> inside{13, 19, 29, 255};
    const std::array<int, 4> outside{200, 0, 200, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        OptionsHostTarget target(c.width, c.height, OPTIONS_HOST_CLEAR);
        // One host serves all four sizes, so this also covers an overlay whose surface changes
        // size between frames.
        const OptionsFrame frame = build_imgui_frame(host, options_host_test_window(), target.target(), snapshot);
        ASSERT_TRUE(std::holds_alternative<OptionsDrawn>(frame))
            << (std::holds_alternative<OptionsFailed>(frame) ? std::get<OptionsFailed>(frame).error : "not drawn");
        // Recovers the scale from the expected width, so the sample points below stay in the
        // padding at each size.
        const float s = c.w / 620.0f;
        const auto at = [&](float x, float y) {
            return target.pixel(static_cast<std::uint32_t>(std::lround(x)), static_cast<std::uint32_t>(std::lround(y)));
        };
        const float mid_x = c.x + c.w / 2.0f;
        const float mid_y = c.y + c.h / 2.0f;
        // Inside: the top and bottom padding bands, where nothing is drawn on the background.
        for (const auto& [x, y] : {std::pair{mid_x, c.y + 5.0f * s}, std::pair{mid_x, c.y + c.h - 6.0f * s}}) {
            const auto p = at(x, y);
            // Red is 0.035 * 255 * 0.98 + 200 * 0.02, about 13. The margin of 3 allows for
            // rounding in the blend.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], inside[i], 3) << "inside at " << x << ", " << y;
        }
        // Two pixels beyond each edge, because the window can start on a half pixel such as 136.5,
        // where the edge pixel itself may be partly covered.
        for (const auto& [x, y] : {std::pair{c.x - 2.0f, mid_y}, std::pair{c.x + c.w + 2.0f, mid_y},
                                   std::pair{mid_x, c.y - 2.0f}, std::pair{mid_x, c.y + c.h + 2.0f}})
            EXPECT_EQ(at(x, y), outside) << "outside at " << x << ", " << y;
    }
}

TEST_F(OptionsHostTest, NothingIsDrawnOrMadeWhileClosedOrAtZeroSize) {
    struct Case {
        const char* name;
        bool open;
        std::uint32_t width, height;
    };
    for (const Case& c : {Case{"closed", false, 1280, 720}, Case{"zero width", true, 0, 720},
                          Case{"zero height", true, 1280, 0}}) {
        SCOPED_TRACE(c.name);
        set_options_open(host, c.open);
        // Framebuffer 0 is enough here, as the frame has to be turned down before anything is
        // drawn or created. The maker is passed as usual, and the empty host.adapter shows that
        // nothing came of it.
        const OptionsFrame frame = build_imgui_frame(host, options_host_test_window(), {0, c.width, c.height}, snapshot);
        EXPECT_TRUE(std::holds_alternative<OptionsNotDrawn>(frame));
        EXPECT_FALSE(host.imgui);
        EXPECT_FALSE(host.adapter);
        // The host is shared by the cases. Opening sets the flag and only a drawn frame takes it,
        // so it must survive a frame skipped for a zero size.
        EXPECT_EQ(host.just_opened, c.open) << "the first frame is still to come";
    }
}

TEST_F(OptionsHostTest, AFailedFontLookupFailsTheFrameAndTheNextOpeningStartsAgain) {
    const auto dir = support::scratch_dir("options_host_fonts");
    std::filesystem::create_directories(dir / "fonts");
    std::ofstream(dir / "none.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir / "fonts").string()
                                     << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>";
    // Points the lookup at an empty font directory, so the failure does not depend on the fonts
    // installed.
    host.font_config = dir / "none.conf";
    set_options_open(host, true);
    OptionsHostTarget target(1280, 720, OPTIONS_HOST_CLEAR);
    const OptionsFrame failed = build_imgui_frame(host, options_host_test_window(), target.target(), snapshot);
    ASSERT_TRUE(std::holds_alternative<OptionsFailed>(failed));
    EXPECT_EQ(std::get<OptionsFailed>(failed).error, "No regular sans-serif system font is available.");
    EXPECT_FALSE(host.imgui) << "nothing is kept";
    // The centre lies inside the window's area, so the clear colour there proves that the failed
    // frame drew nothing.
    EXPECT_EQ(target.pixel(640, 360), (std::array<int, 4>{200, 0, 200, 255}));

    // An attach that fails keeps what was made and leaves the overlay unattached.
    host.font_config.reset();
    const OptionsFrame refused = build_imgui_frame(host, options_host_test_window("no window"), target.target(), snapshot);
    ASSERT_TRUE(std::holds_alternative<OptionsFailed>(refused));
    EXPECT_EQ(std::get<OptionsFailed>(refused).error, "no window");
    EXPECT_TRUE(host.imgui);
    EXPECT_FALSE(host.attached);

    // The adapter that refused is still held by the host, so the error is cleared on that object
    // before the next try.
    static_cast<OptionsHostTestAdapter&>(*host.adapter).attach_error.reset();
    EXPECT_TRUE(std::holds_alternative<OptionsDrawn>(
        build_imgui_frame(host, options_host_test_window(), target.target(), snapshot)));
    EXPECT_TRUE(host.attached);
    EXPECT_FALSE(host.just_opened) << "taken by the drawn frame";
}

TEST_F(OptionsHostTest, ClosingLetsGoOfTheWindowAndKeepsTheContextTabAndError) {
    set_options_open(host, true);
    OptionsHostTarget target(1280, 720, OPTIONS_HOST_CLEAR);
    ASSERT_TRUE(std::holds_alternative<OptionsDrawn>(
        build_imgui_frame(host, options_host_test_window(), target.target(), snapshot)));
    host.selected_tab = 3;
    host.save_error = "disk full";
    // Plain pointers kept across the close. Reading detached afterwards relies on the host keeping
    // the adapter object when it lets go of the window.
    auto* adapter = static_cast<OptionsHostTestAdapter*>(host.adapter.get());
    const OptionsImgui* imgui = host.imgui.get();
    set_options_open(host, false);
    EXPECT_EQ(adapter->detached, 1);
    EXPECT_FALSE(host.attached);
    EXPECT_FALSE(host.open);
    // The same address means the Dear ImGui state was kept and not built anew.
    EXPECT_EQ(host.imgui.get(), imgui);
    EXPECT_EQ(host.selected_tab, 3u);
    EXPECT_EQ(host.save_error, "disk full");
    set_options_open(host, false);
    EXPECT_EQ(adapter->detached, 1) << "an unattached overlay has nothing to let go";
}

TEST_F(OptionsHostTest, TheFrameTimeIsHeldBetweenAMillisecondAndATenthOfASecond) {
    set_options_open(host, true);
    OptionsHostTarget target(1280, 720, OPTIONS_HOST_CLEAR);
    const auto draw = [&] {
        ASSERT_TRUE(std::holds_alternative<OptionsDrawn>(
            build_imgui_frame(host, options_host_test_window(), target.target(), snapshot)));
    };
    // The adapter is made by the first drawn frame, so the reference below can be taken only after
    // it.
    draw();
    auto& adapter = static_cast<OptionsHostTestAdapter&>(*host.adapter);
    struct Case {
        const char* name;
        float measured;
        double advance;
    };
    for (const Case& c : {Case{"a pause of seconds", 5.0f, 0.1}, Case{"the same millisecond", 0.0f, 0.001},
                          Case{"a clock gone back", -1.0f, 0.001}, Case{"an ordinary frame", 0.02f, 0.02}}) {
        SCOPED_TRACE(c.name);
        adapter.delta = c.measured;
        // Two frames are needed for one measurement. With 5.0 measured, the first notes time T and
        // advances it by the limited 0.1, and the second notes T + 0.1. The difference of the last
        // two entries is then the step under test.
        draw();
        draw();
        const auto& t = adapter.times;
        EXPECT_NEAR(t[t.size() - 1] - t[t.size() - 2], c.advance, 1e-6);
    }
}

TEST_F(OptionsHostTest, AKeyPressedBeforeClosingDoesNotReachTheNextOpening) {
    set_options_open(host, true);
    OptionsHostTarget target(1280, 720, OPTIONS_HOST_CLEAR);
    const auto actions = [&] {
        const OptionsFrame frame = build_imgui_frame(host, options_host_test_window(), target.target(), snapshot);
        // A frame that was not drawn yields one empty action, so the checks for an empty list fail
        // instead of passing by accident.
        return std::holds_alternative<OptionsDrawn>(frame) ? std::get<OptionsDrawn>(frame).actions
                                                           : std::vector<OptionsAction>{{}};
    };
    EXPECT_TRUE(actions().empty());
    SDL_Event event{};
    forward_options_input(host, event);  // Escape goes down, no frame sees it before the overlay closes
    set_options_open(host, false);
    forward_options_input(host, event);  // closed: not handed on
    set_options_open(host, true);
    // The test adapter does not release the key, so an empty list here means the state left from
    // before the close was dropped.
    EXPECT_TRUE(actions().empty());

    // The same press while open closes the window on the next frame.
    forward_options_input(host, event);
    // Input is forwarded before the frame is built, so the press shows up in this frame's actions.
    const auto closing = actions();
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].tag, OPTIONS_CLOSE);
}

/// A picture that uses the renderer's blending, textures, scissor and viewport.
draw::DrawList options_host_game_list() {
    draw::DrawList list;
    list.clear_colour = {30, 60, 90};
    draw::Prim opaque;
    opaque.vertices.push_back(draw::Vertex{.x = 40.0f, .y = 40.0f, .rgba = {128, 20, 20, 128}});
    opaque.vertices.push_back(draw::Vertex{.x = 300.0f, .y = 200.0f, .rgba = {128, 20, 20, 128}});
    list.cmds.emplace_back(std::move(opaque));
    draw::DrawTexture texture{.id = 7, .width = 2, .height = 2};
    // Four texels of four bytes each, which has to match the 2 x 2 size given above.
    texture.pixels = {255, 255, 0, 128, 0, 255, 255, 128, 255, 0, 255, 128, 255, 255, 255, 128};
    list.textures.push_back(texture);
    draw::Prim blended;
    // The number must equal the id of the texture added to the list, or the primitive would refer
    // to one that is not there.
    blended.state.texture = draw::GeneratedTexture{7};
    blended.state.blend = draw::Blend::ALPHA;
    blended.vertices.push_back(draw::Vertex{.x = 100.0f, .y = 100.0f, .u = 0.0f, .v = 0.0f, .rgba = {128, 128, 128, 64}});
    blended.vertices.push_back(draw::Vertex{.x = 400.0f, .y = 380.0f, .u = 2.0f, .v = 2.0f, .rgba = {128, 128, 128, 64}});
    list.cmds.emplace_back(std::move(blended));
    return list;
}

TEST(OptionsHostGameFrame, TheGamePictureAfterAnOverlayFrameIsThePictureDrawnAlone) {
    auto gs = gs::new_headless_gs(gs::GsAssets{}, gs::headless_device_factory(true));
    if (!gs) GTEST_SKIP() << "no EGL surfaceless context: " << gs.error();
    platform::GpuDevice& device = (*gs)->device();
    auto present = gs::new_present_state(device, platform::TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(present.has_value()) << present.error().text();
    constexpr std::uint32_t W = 1280, H = 720;
    // gs and present are moved from here, so later code reaches the device through renderer.gs().
    WindowRenderer renderer(nullptr, std::move(*gs), std::move(*present),
                            SurfaceConfig{.width = W, .height = H, .format = platform::TextureFormat::Rgba8Unorm});
    ClientApp app;
    const draw::DrawList list = options_host_game_list();
    const auto game_frame = [&] {
        renderer.render(list);
        renderer.draw_picture(app);
        return renderer.capture_surface();
    };
    // Taken before the overlay has touched the context, so it serves as the reference picture.
    const auto alone = game_frame();

    OptionsOverlay host;
    OptionsSnapshot snapshot;
    set_options_open(host, true);
    {
        // The inner block deletes this framebuffer and its texture before the game draws again.
        OptionsHostTarget target(W, H, OPTIONS_HOST_CLEAR);
        for (const std::uint32_t height : {H, 600u}) {  // the second frame builds the atlas again
            const OptionsFrame frame =
                build_imgui_frame(host, options_host_test_window(), {target.framebuffer, W, height}, snapshot);
            ASSERT_TRUE(std::holds_alternative<OptionsDrawn>(frame));
        }
        EXPECT_NE(target.pixel(640, 360), (std::array<int, 4>{200, 0, 200, 255})) << "the overlay drew";
    }
    const auto after = game_frame();
    ASSERT_EQ(after.size(), alone.size());
    std::size_t differing = 0;
    // Counts differing bytes, not pixels, and allows none. Any blend, scissor, viewport or texture
    // state that leaks from the overlay into the picture shows up here.
    for (std::size_t i = 0; i < alone.size(); ++i) differing += alone[i] != after[i];
    EXPECT_EQ(differing, 0u);
    // The index is (360 * 1280 + 640) * 4, the first byte of the centre pixel, compared with that
    // of the first pixel. Without this check two blank pictures would count as equal.
    EXPECT_NE(alone[(H / 2 * W + W / 2) * 4], alone[0]) << "the picture holds the sprites";
    // Released before the errors are read, so those raised during the release are reported too.
    host.adapter.reset();
    host.imgui.reset();
    for (const auto& e : renderer.gs().device().take_errors()) ADD_FAILURE() << "GL error: " << e;
}

}  // namespace
}  // namespace ostwend::client

/*
 * Runs the options overlay's own Dear ImGui context and renders its window into the caller's
 * target. build_imgui_frame creates the context, font, renderer and input adapter when first
 * needed, then runs one frame and returns the actions collected in it. What has been made stays in
 * the host, so after a failure the next call resumes at the step still missing. ImGui has one
 * global current context, so work on the overlay's context happens inside a scope that restores
 * the previous one. set_options_open and forward_options_input act on the same host between
 * frames.
 */
#include "client/options/player_options.hpp"

#include "client/options/font_file.hpp"
#include "client/options/options_tabs.hpp"
#include "client/options/options_window.hpp"
#include "data/core/invariant.hpp"
#include "platform/logging.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace ostwend::client {

// What the overlay's context needs for its lifetime. font_bytes must outlive the context, which is
// why the deleter destroys the context before this object.
struct OptionsImgui {
    ImGuiContext* context = nullptr;
    FontBytes font_bytes;  // the atlas reads them, never owns them
    ImFont* font = nullptr;
    // Size the atlas was last built at; 0 means no finished build, so the next frame builds it
    // again.
    float font_pixels = 0.0f;
    bool renderer = false;  // the OpenGL backend is bound to the context
};

namespace {

const platform::Logger& player_options_log() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static const platform::Logger log("ostwend_client::player_options");
    return log;
}

constexpr const char* PLAYER_OPTIONS_GLSL = "#version 410 core";
constexpr float PLAYER_OPTIONS_FONT_PIXELS = 20.0f;

/// Makes the host's context current for a scope and puts the previous one back.
class PlayerOptionsContextScope {
public:
    explicit PlayerOptionsContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~PlayerOptionsContextScope() { ImGui::SetCurrentContext(previous_); }
    // A copy would restore the previous context a second time, at the wrong moment.
    PlayerOptionsContextScope(const PlayerOptionsContextScope&) = delete;
    PlayerOptionsContextScope& operator=(const PlayerOptionsContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

/// The atlas holds the one UI font at `pixels`; the renderer's font texture follows when it exists.
std::optional<std::string> player_options_build_atlas(OptionsImgui& imgui, float pixels) {
    // Acts on the current context, so the caller must have made the overlay's context current,
    // outside NewFrame and Render, while the atlas is unlocked.
    ImGuiIO& io = ImGui::GetIO();
    // Clearing invalidates the old ImFont, so both imgui.font and io.FontDefault are set anew
    // below.
    io.Fonts->Clear();
    ImFontConfig config;
    // Otherwise the atlas would free the buffer, which belongs to font_bytes.
    config.FontDataOwnedByAtlas = false;
    const auto& bytes = *imgui.font_bytes;
    imgui.font = io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()),
                                                static_cast<int>(bytes.size()), pixels, &config);
    // Zeroed before the steps that can fail, so a failure leaves a size that matches no request
    // and the build is retried.
    imgui.font_pixels = 0.0f;
    if (imgui.font == nullptr || !io.Fonts->Build())
        return fmt::format("Could not build the options font at {} px", pixels);
    io.FontDefault = imgui.font;
    // During creation the renderer does not exist yet, and its device objects bring the first font
    // texture. Later rebuilds must replace that texture here.
    if (imgui.renderer) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        if (!ImGui_ImplOpenGL3_CreateFontsTexture()) return std::string("Could not upload the options font texture");
    }
    imgui.font_pixels = pixels;
    return std::nullopt;
}

using PlayerOptionsImguiPtr = std::unique_ptr<OptionsImgui, OptionsImguiDeleter>;

std::expected<PlayerOptionsImguiPtr, std::string> player_options_create(const OptionsOverlay& host, float s) {
    auto font = load_ui_font(host.font_config ? &*host.font_config : nullptr);
    if (!font) return std::unexpected(font.error());
    // The context's creation changes the current one: it is put back whatever happens.
    PlayerOptionsContextScope scope(ImGui::GetCurrentContext());
    ImGuiContext* context = ImGui::CreateContext();
    if (context == nullptr) data::invariant_failure("Failed to create Dear ImGui context");
    // From here the pointer owns the context, so each early return destroys it through the
    // deleter. It is declared after the scope and therefore goes first, letting the scope restore
    // the previous context last.
    PlayerOptionsImguiPtr made(new OptionsImgui{.context = context, .font_bytes = std::move(*font)});
    // CreateContext leaves a context that was already current in place, so the new one is selected
    // explicitly.
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    // A null name stops ImGui from reading or writing its settings file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags = ImGuiConfigFlags_NavEnableKeyboard;
    if (auto failed = player_options_build_atlas(*made, PLAYER_OPTIONS_FONT_PIXELS * s))
        return std::unexpected(std::move(*failed));
    if (!ImGui_ImplOpenGL3_Init(PLAYER_OPTIONS_GLSL))
        return std::unexpected(std::string("Could not start the options renderer: no OpenGL loader"));
    // Set right after the backend starts, so that a failure in the next step still shuts it down.
    made->renderer = true;
    if (!ImGui_ImplOpenGL3_CreateDeviceObjects())
        return std::unexpected(std::string("Could not create the options renderer's objects"));
    return made;
}

/// Draws the frame's data into the target with the framebuffer's sRGB encoding off; the bindings are put back.
void player_options_render(ImDrawData* data, const OptionsTarget& target) {
    GLint previous_framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous_framebuffer);
    // The style's colours are written as they stand; with the encoding on, the framebuffer would
    // convert them again and they would look lighter.
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    if (srgb) glDisable(GL_FRAMEBUFFER_SRGB);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous_framebuffer));
}

}  // namespace

void OptionsImguiDeleter::operator()(OptionsImgui* imgui) const {
    if (imgui == nullptr) return;
    if (imgui->context != nullptr) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        // The backend's shutdown finds its data through the current ImGui context. It also deletes
        // OpenGL objects, so the OpenGL context must be current too.
        ImGui::SetCurrentContext(imgui->context);
        if (imgui->renderer) ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext(imgui->context);
        // If the destroyed context was the current one, null is set instead of a dangling pointer.
        ImGui::SetCurrentContext(previous == imgui->context ? nullptr : previous);
    }
    delete imgui;
}

OptionsFrame build_imgui_frame(OptionsOverlay& host, const OptionsAdapterMaker& window, const OptionsTarget& target,
                               const OptionsSnapshot& snapshot) {
    const std::uint32_t width = target.width;
    const std::uint32_t height = target.height;
    // Leaves before anything is created or consumed, so just_opened survives until a frame can be
    // drawn.
    if (width == 0 || height == 0 || !host.open) return OptionsNotDrawn{};
    const float s = options_ui_scale(width, height);
    if (!host.imgui) {
        auto made = player_options_create(host, s);
        if (!made) return OptionsFailed{std::move(made.error())};
        // A new context starts from nothing: the adapter and flags are reset so that the steps
        // below make and attach an adapter for it.
        host.imgui = std::move(*made);
        host.selected_tab = 0;
        host.adapter.reset();
        host.attached = false;
        host.any_popup_open = false;
    }
    OptionsImgui& imgui = *host.imgui;
    PlayerOptionsContextScope scope(imgui.context);
    if (!host.adapter) {
        if (!window) return OptionsFailed{"no window for the options input"};
        auto adapter = window();
        if (!adapter) return OptionsFailed{std::move(adapter.error())};
        host.adapter = std::move(*adapter);
    }
    // Attached once per opening, since set_options_open detaches on closing.
    if (!host.attached) {
        if (auto failed = host.adapter->attach()) return OptionsFailed{std::move(*failed)};
        host.attached = true;
    }
    if (auto failed = host.adapter->new_frame()) return OptionsFailed{std::move(*failed)};
    ImGuiIO& io = ImGui::GetIO();
    // ImGui needs a positive time step. Zero, negative and NaN values become 0.001, and a stall of
    // 2 seconds counts as 0.1.
    io.DeltaTime = io.DeltaTime >= 0.001f ? std::min(io.DeltaTime, 0.1f) : 0.001f;
    // A resize can change the scale: 1280 x 720 needs 20 px, 1920 x 1080 needs 30. The rebuild has
    // to come before NewFrame, which locks the atlas.
    if (const float pixels = PLAYER_OPTIONS_FONT_PIXELS * s; imgui.font_pixels != pixels)
        if (auto failed = player_options_build_atlas(imgui, pixels)) return OptionsFailed{std::move(*failed)};
    ImGui_ImplOpenGL3_NewFrame();
    // Cleared only after the steps above succeeded, so a failed frame leaves the focus request and
    // popup closing for the next one.
    const bool just_opened = std::exchange(host.just_opened, false);
    // Display size is the target's size at a framebuffer scale of 1, so one ImGui unit is one
    // target pixel.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    apply_options_style(s);

    ImGui::NewFrame();
    ImGui::PushFont(imgui.font);
    std::vector<OptionsAction> actions;
    OptionsWindowContext context;
    context.snapshot = &snapshot;
    // Passed in so that the selection is kept when the window draws no tab.
    context.shown_tab = host.selected_tab;
    // The 60 units taken from the body make room for the error strip, which is 58 high.
    context.body_height_base = host.save_error ? 204.0f : 264.0f;
    context.scale = s;
    context.actions = &actions;
    context.close_popup = just_opened;
    context.error_text = &host.save_error;
    context.window_width = 620.0f * s;
    context.window_height = 440.0f * s;
    context.popup_was_open = host.any_popup_open;
    draw_player_options(options_window_setup(width, height, s, just_opened), context);
    host.selected_tab = context.shown_tab;
    ImGui::PopFont();
    // Read after drawing and kept for the next frame, where it decides whether Escape may close
    // the window.
    host.any_popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    if (auto failed = host.adapter->prepare_render()) {
        // Closes the frame opened by NewFrame, which must not be called again before that. The
        // collected actions are dropped with the failure.
        ImGui::EndFrame();
        return OptionsFailed{std::move(*failed)};
    }
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) data::invariant_failure("Dear ImGui gave no draw data for the options frame");
    player_options_render(data, target);
    return OptionsDrawn{std::move(actions)};
}

void forward_options_input(OptionsOverlay& host, const SDL_Event& event) {
    // Events are dropped until build_imgui_frame has attached an adapter, and again once the
    // overlay is closed.
    if (!host.open || !host.imgui || !host.adapter || !host.attached) return;
    PlayerOptionsContextScope scope(host.imgui->context);
    if (auto failed = host.adapter->process_event(event)) player_options_log().error("Options input: {}", *failed);
}

void set_options_open(OptionsOverlay& host, bool open) {
    host.open = open;
    // Closing also cancels an opening that no frame has consumed yet.
    host.just_opened = open;
    if (!host.imgui) return;
    {
        PlayerOptionsContextScope scope(host.imgui->context);
        ImGuiIO& io = ImGui::GetIO();
        // While closed, no events are forwarded, so the release of a held key or button would be
        // missed and it would still count as down on reopening.
        io.ClearInputKeys();
        io.ClearInputCharacters();
        std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
        io.MouseWheel = 0.0f;
        io.MouseWheelH = 0.0f;
        // ImGui reads this position as no mouse, so nothing is hovered until the pointer moves.
        io.MousePos = ImVec2(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
        // Opening stops here; attaching is left to the next built frame.
        if (open || !host.attached || !host.adapter) return;
        if (auto failed = host.adapter->detach())
            player_options_log().error("Could not detach options input: {}", *failed);
    }
    // Cleared even when detaching failed, so the next opening attaches again.
    host.attached = false;
}

float options_ui_scale(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float by_height = std::clamp(h / 720.0f, 0.85f, 1.5f);
    // The smallest limit wins, keeping a total margin of 24 pixels each way: 800 x 600 gives 0.85
    // from the height clamp, while 400 x 300 gives 376 / 620, about 0.61. The floor of 0.25 holds
    // the scale positive on surfaces under 24 pixels.
    return std::max(0.25f, std::min({by_height, (w - 24.0f) / 620.0f, (h - 24.0f) / 440.0f}));
}

// Sizes are set from constants times the scale, not multiplied onto the old ones, so calling this
// every frame does not accumulate. The horizontal frame padding is also where options_tab_fit
// starts.
void apply_options_style(float s) {
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(18.0f * s, 14.0f * s);
    style.FramePadding = ImVec2(10.0f * s, 5.0f * s);
    style.ItemSpacing = ImVec2(10.0f * s, 9.0f * s);
    style.WindowRounding = 6.0f * s;
    style.FrameRounding = 3.0f * s;
    style.PopupRounding = 3.0f * s;
    style.TabRounding = 3.0f * s;
    style.ScrollbarSize = 14.0f * s;
    style.GrabMinSize = 12.0f * s;
    struct Colour {
        ImGuiCol slot;
        ImVec4 value;
    };
    const Colour colours[] = {
        {ImGuiCol_Text, {0.9f, 0.94f, 0.96f, 1.0f}},
        {ImGuiCol_TextDisabled, {0.51f, 0.62f, 0.66f, 1.0f}},
        {ImGuiCol_WindowBg, {0.035f, 0.075f, 0.1f, 0.98f}},
        {ImGuiCol_PopupBg, {0.055f, 0.12f, 0.16f, 1.0f}},
        {ImGuiCol_Border, {0.17f, 0.32f, 0.39f, 1.0f}},
        {ImGuiCol_FrameBg, {0.08f, 0.19f, 0.25f, 1.0f}},
        {ImGuiCol_FrameBgHovered, {0.12f, 0.3f, 0.38f, 1.0f}},
        {ImGuiCol_FrameBgActive, {0.14f, 0.36f, 0.45f, 1.0f}},
        {ImGuiCol_Button, {0.1f, 0.25f, 0.32f, 1.0f}},
        {ImGuiCol_ButtonHovered, {0.14f, 0.36f, 0.45f, 1.0f}},
        {ImGuiCol_ButtonActive, {0.17f, 0.43f, 0.52f, 1.0f}},
        {ImGuiCol_Header, {0.12f, 0.3f, 0.38f, 1.0f}},
        {ImGuiCol_HeaderHovered, {0.14f, 0.36f, 0.45f, 1.0f}},
        {ImGuiCol_HeaderActive, {0.17f, 0.43f, 0.52f, 1.0f}},
        {ImGuiCol_Tab, {0.08f, 0.18f, 0.23f, 1.0f}},
        {ImGuiCol_TabHovered, {0.14f, 0.36f, 0.45f, 1.0f}},
        {ImGuiCol_TabActive, {0.12f, 0.3f, 0.38f, 1.0f}},  // the selected tab
        {ImGuiCol_CheckMark, {0.28f, 0.77f, 0.86f, 1.0f}},
        {ImGuiCol_SliderGrab, {0.28f, 0.67f, 0.76f, 1.0f}},
        {ImGuiCol_SliderGrabActive, {0.4f, 0.83f, 0.9f, 1.0f}},
    };
    // Only the listed slots are written; the others keep the context's colours.
    for (const auto& c : colours) style.Colors[c.slot] = c.value;
}

}  // namespace ostwend::client

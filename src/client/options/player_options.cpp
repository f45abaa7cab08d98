#include "client/options/player_options.hpp"

#include <imgui.h>

#include <algorithm>

namespace ostwend::client {

float options_ui_scale(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float by_height = std::clamp(h / 720.0f, 0.85f, 1.5f);
    return std::max(0.25f, std::min({by_height, (w - 24.0f) / 620.0f, (h - 24.0f) / 440.0f}));
}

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
    for (const auto& c : colours) style.Colors[c.slot] = c.value;
}

}  // namespace ostwend::client

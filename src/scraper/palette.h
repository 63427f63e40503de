#pragma once

#include <string_view>

namespace pellmoor::scraper {

// The window's named colours; every widget refers to them by key.
struct UiColors {
  std::string_view background = "#0A1018";
  std::string_view sidebar = "#0D1621";
  std::string_view panel = "#111C28";
  std::string_view panel_alt = "#152332";
  std::string_view input = "#0B141E";
  std::string_view border = "#223243";
  std::string_view text = "#EAF1F6";
  std::string_view muted = "#8DA0B3";
  std::string_view green = "#38DDA0";
  std::string_view green_hover = "#25C88D";
  std::string_view blue = "#4B8DFF";
};
inline constexpr UiColors UI_COLORS;

// Colours outside the palette.
inline constexpr std::string_view LOG_TEXT_COLOR = "#B9C9D7";
inline constexpr std::string_view STOP_FILL = "#3B2029";
inline constexpr std::string_view STOP_HOVER_FILL = "#542731";
inline constexpr std::string_view STOP_TEXT = "#FFAFB8";
// The mark on an address whose domain takes no mail: amber, apart from the errors' red.
inline constexpr std::string_view WARNING_TEXT = "#F5B95A";

// The dark theme's own accent, for everything the palette does not set:
// focus rings, selections and unstyled buttons.
inline constexpr std::string_view THEME_ACCENT = "#1F6AA5";
inline constexpr std::string_view THEME_ACCENT_HOVER = "#144870";
inline constexpr std::string_view THEME_DISABLED_TEXT = "#7C8896";
// The Start button's text while a run goes on: dark on its green, so it reads
// as unavailable.
inline constexpr std::string_view START_DISABLED_TEXT = "#1B7253";

inline constexpr std::string_view UI_FONT_FAMILY = "Segoe UI";
inline constexpr std::string_view MONO_FONT_FAMILY = "Consolas";

}  // namespace pellmoor::scraper

// The size of the screen a display template is made for (--screen WxH),
// and how the preview names the page's scale in its caption. No window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const TScreenSize&) const = default;
};

// The largest side a screen may have, in CSS pixels.
inline constexpr int MaxScreenSide = 16384;
// The screen of --run areas and --run screenshot when none is given.
inline constexpr TScreenSize DefaultScreen{1920, 1080};

// "WxH" (or "WXH"): two whole numbers from 1 to MaxScreenSide, given in
// decimal digits only (no sign, no exponent, no spaces); nothing for any
// other text.
std::optional<TScreenSize> ParseScreenSize(std::string_view text);

// "1920×1080", in UTF-8.
std::string ScreenSizeText(TScreenSize screen);

// The scale that shows the whole screen in a room of width×height pixels,
// as large as it fits; 1 when the room is empty.
double FitScale(TScreenSize screen, int width, int height);

// The scale as a whole percentage, rounded: 0.53 gives 53.
int ScalePercent(double scale);

// What the caption says of the screen between the template's name and the
// program's: "1920×1080 at 53%", in UTF-8.
std::string ScreenCaptionText(TScreenSize screen, double scale);

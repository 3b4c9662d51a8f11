/*
 * Parses a screen size strictly, finds the scale at which that screen fits a given room, and words
 * both for the caption.
 */
#include "app/ScreenSize.h"

#include <algorithm>
#include <cmath>

namespace {

// A side: one to five decimal digits whose value is from 1 to MaxScreenSide.
std::optional<int> ParseSide(std::string_view text) {
    // Five digits give at most 99999, so value cannot overflow; "00800" passes as 800.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > MaxScreenSide) return std::nullopt;
    return value;
}

}  // namespace

std::optional<TScreenSize> ParseScreenSize(std::string_view text) {
    // The first x splits: "10x20x30" leaves "20x30" as the height, which ParseSide refuses.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> width = ParseSide(text.substr(0, x));
    const std::optional<int> height = ParseSide(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return TScreenSize{*width, *height};
}

std::string ScreenSizeText(TScreenSize screen) {
    return std::to_string(screen.width) + "\u00D7" + std::to_string(screen.height);
}

double FitScale(TScreenSize screen, int width, int height) {
    // Keeps the division below from a zero side.
    if (screen.width <= 0 || screen.height <= 0 || width <= 0 || height <= 0) return 1.0;
    // The tighter side decides: 1920×1080 in 960×600 gives min(0.5, 0.56) = 0.5.
    return std::min(static_cast<double>(width) / screen.width, static_cast<double>(height) / screen.height);
}

int ScalePercent(double scale) { return static_cast<int>(std::lround(scale * 100.0)); }

std::string ScreenCaptionText(TScreenSize screen, double scale) {
    return ScreenSizeText(screen) + " at " + std::to_string(ScalePercent(scale)) + "%";
}

#pragma once

// The library's algorithms. Each builder checks nothing and allocates nothing per pixel; the
// operation it returns changes a surface in place and answers "" or the reason it refused.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pictavo/lib/Rows.h"
#include "platform/pictavo/lib/Surface.h"

namespace pictavo {

using Operation = std::function<std::string(const Surface&, Progress&)>;

// Colour adjustments (straight colour, alpha kept).
Operation BrightContrast(int brightness, int contrast, bool legacy);
Operation Hsl(int degrees, int saturation, int lightness, int range);
Operation Gray();
Operation Invert();
Operation AdjustColor(int red, int green, int blue);
Operation Theme(int theme);
Operation Posterize(int levels);
Operation ChannelMixer(int output, int red, int green, int blue, int constant);
Operation Curves(std::vector<int32_t> points, int channel);
Operation ColorBalance(int cyanRed, int magentaGreen, int yellowBlue, int tones, bool keepLuminosity);
Operation SelectiveColor(int range, int cyan, int magenta, int yellow, int black, bool absolute);
Operation ExposureOffsetGamma(double exposure, double offset, double gamma);
Operation VibranceSaturation(int vibrance, int saturation);
Operation ReplaceColor(uint32_t from, uint32_t to, uint32_t tolerance);

// Overlays. The cover (packed, top-down, premultiplied) is stretched over its target rectangle.
Operation Overlay(const PictavoBitmapHandle& cover, int mode);
Operation ManyOverlay(const PictavoBitmapHandle& cover, std::string placements, int opacity);
Operation PhotoFilter(const PictavoBitmapHandle& filter, int density);

// Neighbourhood filters (premultiplied values, edges repeated).
Operation GaussBlur(int sigma);
Operation HighPass(int radius, int amount);
Operation UnsharpMask(int amount, int radius, int threshold);
Operation Median(int64_t radiusThousandths, int64_t threshold);

// Makes a colour transparent: tolerance and softness are fractions of 255.
struct DeleteColorSettings {
    uint32_t color = 0;
    int mode = 0;  // 0 everywhere, 1 only regions touching the border
    int edge = 0;  // pixels over which kept colour fades next to deleted colour
    float tolerance = 0.01f;
    float softness = 0.0f;
};
Operation DeleteColor(DeleteColorSettings settings);

}  // namespace pictavo

#pragma once

// The image library's entry points. Every entry takes the bitmap handle first and changes its
// pixels in place. Colour adjustments work on un-premultiplied colour and keep alpha;
// neighbourhood filters work on the premultiplied values. Synchronous entries wait for the
// background jobs already started on the same pixels, then run on the caller's thread.
//
// Background ("asyn") entries copy the handle's fields, queue a job and return at once. Jobs
// on the same pixels run in call order. A job reports through the handle's status function and
// context: code its short name ("hue", "median", ...), type "progress" with {"progress":N} at
// most ten times a second, then exactly one "complete" {"progress":100} or "error"
// {"error":"..."}; the id is the job's number (> 0). Argument errors are reported the same way.
//
// Colour ranges (the last argument of hue, saturation, lightness and HSL; the first of
// color_selectable): 0 all colours, 1 reds, 2 yellows, 3 greens, 4 cyans, 5 blues, 6 magentas
// (color_selectable also 7 whites, 8 neutrals, 9 blacks).

#include "platform/pictavo/PictavoLayout.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef PictavoBitmapHandle BitmapHandle;

// brightness -150..150, contrast -100..100, legacy: non-zero for a plain linear stretch.
void image_set_bright_contrast(BitmapHandle* h, int32_t brightness, int32_t contrast, int32_t legacy);
// degrees (+60 turns red into yellow).
void image_set_hue(BitmapHandle* h, int32_t degrees, int32_t range);
// saturation multiplied by 1 + value / 100 (-100 grey).
void image_set_saturation(BitmapHandle* h, int32_t value, int32_t range);
// -100 black ... 0 unchanged ... +100 white.
void image_set_lightness(BitmapHandle* h, int32_t value, int32_t range);
void image_set_HSL(BitmapHandle* h, int32_t degrees, int32_t saturation, int32_t lightness, int32_t range);

void image_asyn_bright_contrast(BitmapHandle* h, int32_t brightness, int32_t contrast, int32_t legacy);
void image_asyn_hue(BitmapHandle* h, int32_t degrees, int32_t range);
void image_asyn_saturation(BitmapHandle* h, int32_t value, int32_t range);
void image_asyn_lightness(BitmapHandle* h, int32_t value, int32_t range);
void image_asyn_HSL(BitmapHandle* h, int32_t degrees, int32_t saturation, int32_t lightness, int32_t range);
// 0.299 R + 0.587 G + 0.114 B.
void image_asyn_gray(BitmapHandle* h);
// sigma in pixels, kernel to 3 sigma, edges repeated.
void image_asyn_gauss_blur(BitmapHandle* h, int32_t sigma);
// The cover stretched over the whole bitmap with a blend mode: 0 normal, 1 multiply, 2 screen,
// 3 overlay, 4 soft light, 5 darken, 6 lighten, 7 difference. Takes the cover handle.
void image_asyn_overlay(BitmapHandle* h, BitmapHandle* cover, int32_t mode);
// 255 - c.
void image_asyn_inverting(BitmapHandle* h);
// placements "x,y,w,h[,mode];..." each receiving the stretched cover; opacity in percent.
void image_asyn_many_overlay(BitmapHandle* h, BitmapHandle* cover, const char* placements, int32_t opacity);
// radius in pixels, amount in percent: grey 128 plus the detail.
void image_asyn_high_pass(BitmapHandle* h, int32_t radius, int32_t amount);
// amount in percent, radius in pixels, threshold 0..255.
void image_asyn_unsharp_mask(BitmapHandle* h, int32_t amount, int32_t radius, int32_t threshold);
// shifts added to R, G and B (-255..255).
void image_asyn_adjust_color(BitmapHandle* h, int32_t red, int32_t green, int32_t blue);
// preset looks 1 sepia, 2 cool grey, 3 warm, 4 faded, 5 high-contrast black and white, 6 cyan.
void image_asyn_theme_select(BitmapHandle* h, int32_t theme);
// levels 2..255: round(c (n - 1) / 255) 255 / (n - 1).
void image_asyn_posterize(BitmapHandle* h, int32_t levels);
// output channel 0 R, 1 G, 2 B; red, green, blue and constant in percent.
void image_asyn_channel_mixer(BitmapHandle* h, int32_t output, int32_t red, int32_t green, int32_t blue,
                              int32_t constant);
// count values: pairs x,y in 0..255 (monotone cubic through them); channel 0 RGB, 1 R, 2 G, 3 B.
// The points are copied before the call returns.
void image_asyn_curves(BitmapHandle* h, const int32_t* points, int32_t count, int32_t channel);
// cyan-red, magenta-green, yellow-blue (-100..100); tones 0 shadows, 1 midtones, 2 highlights;
// keep luminosity non-zero to keep each pixel's luminance.
void image_asyn_color_blance(BitmapHandle* h, int32_t cyanRed, int32_t magentaGreen, int32_t yellowBlue,
                             int32_t tones, int32_t keepLuminosity);
// range (see above), cyan, magenta, yellow, black in percent (-100..100), 0 relative, 1 absolute.
void image_asyn_color_selectable(BitmapHandle* h, int32_t range, int32_t cyan, int32_t magenta,
                                 int32_t yellow, int32_t black, int32_t absolute);
// exposure in stops, offset (-1..1 of full scale), gamma (> 0).
void image_asyn_color_exposure_offset_gamma(BitmapHandle* h, double exposure, double offset, double gamma);
// vibrance and saturation, -100..100.
void image_asyn_color_vibrance_saturation(BitmapHandle* h, int32_t vibrance, int32_t saturation);
// the filter bitmap stretched and multiplied in at density percent, each pixel's luminance kept.
void image_asyn_photo_filter_manual(BitmapHandle* h, BitmapHandle* filter, int32_t density);
// colour 0xRRGGBB made transparent; mode, edge, tolerance and softness as for the session
// command (tolerance and softness as fractions, not × 1000).
void image_asyn_delete_color(BitmapHandle* h, uint32_t color, int32_t mode, int32_t edge, float tolerance,
                             float softness);
void image_delete_color(BitmapHandle* h, uint32_t color, int32_t mode, int32_t edge, float tolerance,
                        float softness);
void FWPictavoFunction(int32_t command, void* pointers[10], int64_t values[10], int32_t results[10]);

// A handle of the library's own with a PNG's pixels (premultiplied), or null.
BitmapHandle* bitmap_data_from_file(const char* path);
// Writes the pixels as an 8-bit straight-alpha PNG; 0 on success, -1 on failure.
int32_t bitmap_data_to_file(BitmapHandle* h, const char* path);
// Cancels the queued jobs and stops the running ones (each ends with an "error" event), then
// returns. Whoever gave the library its status functions calls this before they go away.
void image_jobs_end(void);
// Frees a cover, filter or library handle and its pixels; waits for the jobs that use it.
void bitmap_data_release(BitmapHandle* h);

#ifdef __cplusplus
}  // extern "C"
#endif

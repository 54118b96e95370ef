// splash_art: draws the launcher's splash picture and icon at build time.
//
//   splash_art PICTURE.png ICON.png SOURCE.cpp
// writes the picture and the icon as PNG files (to look at) and as a C++
// source that defines till::launcher::splashPicture() and splashIcon() over
// the same bytes, so that both travel inside tillstart wherever a shop
// copies it.
//
// The picture: a till on a warm background and the shop's caption, in the
// Chinese font the screen uses too (WenQuanYi Zen Hei). The icon: the till
// alone on the same background.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/splash.h"

namespace {

using till::launcher::kSplashHeight;
using till::launcher::kSplashIconSize;
using till::launcher::kSplashWidth;
using Png = std::vector<unsigned char>;

constexpr const char* kCaption = "Vendalo收银机";
constexpr const char* kCaptionFont = "WenQuanYi Zen Hei Bold 26";
constexpr int kBytesPerSourceLine = 16;
// The till as drawTill draws it, at full size.
constexpr double kTillWidth = 132, kTillHeight = 138, kTillLeft = 6;
// In the picture: where the till stands, and where the caption's band begins.
constexpr double kPictureTillX = 36, kPictureCaptionLeft = 170;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kBackgroundTop{0.98, 0.72, 0.28};
constexpr Rgb kBackgroundBottom{0.86, 0.36, 0.16};
constexpr Rgb kTillBody{0.20, 0.24, 0.30};
constexpr Rgb kTillScreen{0.55, 0.88, 0.62};
constexpr Rgb kTillKeys{0.85, 0.87, 0.90};
constexpr Rgb kCaptionInk{1.0, 1.0, 1.0};

void setColour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void drawBackground(cairo_t* cr, int height) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(gradient, 0, kBackgroundTop.r, kBackgroundTop.g, kBackgroundTop.b);
  cairo_pattern_add_color_stop_rgb(gradient, 1, kBackgroundBottom.r, kBackgroundBottom.g, kBackgroundBottom.b);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
}

// A till seen from the front: a screen on a stand, a keypad and a drawer,
// kTillWidth by kTillHeight, its drawer reaching kTillLeft left of x.
void drawTill(cairo_t* cr, double x, double y) {
  setColour(cr, kTillBody);
  roundedRectangle(cr, x + 20, y, 80, 44, 6);  // screen housing
  cairo_fill(cr);
  cairo_rectangle(cr, x + 52, y + 44, 16, 14);  // stand
  cairo_fill(cr);
  roundedRectangle(cr, x, y + 58, 120, 50, 8);  // keypad base
  cairo_fill(cr);
  roundedRectangle(cr, x - 6, y + 112, 132, 26, 5);  // drawer
  cairo_fill(cr);

  setColour(cr, kTillScreen);
  roundedRectangle(cr, x + 28, y + 8, 64, 28, 3);
  cairo_fill(cr);

  setColour(cr, kTillKeys);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 5; ++col) {
      roundedRectangle(cr, x + 12 + col * 20, y + 66 + row * 13, 14, 9, 2);
      cairo_fill(cr);
    }
  cairo_rectangle(cr, x + 44, y + 123, 32, 4);  // drawer handle
  cairo_fill(cr);
}

// The caption centred in the band from `left` to the picture's right edge.
void drawCaption(cairo_t* cr, double left, double centreY) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kCaptionFont);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, kCaption, -1);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  setColour(cr, kCaptionInk);
  cairo_move_to(cr, left + (kSplashWidth - left - width) / 2.0, centreY - height / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<unsigned char>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

Png encode(cairo_surface_t* surface) {
  Png png;
  if (cairo_surface_write_to_png_stream(surface, appendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  cairo_surface_destroy(surface);
  return png;
}

Png drawPicture() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSplashWidth, kSplashHeight);
  cairo_t* cr = cairo_create(surface);
  drawBackground(cr, kSplashHeight);
  drawTill(cr, kPictureTillX, (kSplashHeight - kTillHeight) / 2.0);
  drawCaption(cr, kPictureCaptionLeft, kSplashHeight / 2.0);
  cairo_destroy(cr);
  return encode(surface);
}

Png drawIcon() {
  constexpr double kMargin = 0.1;  // of the icon on each side
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSplashIconSize, kSplashIconSize);
  cairo_t* cr = cairo_create(surface);
  drawBackground(cr, kSplashIconSize);
  const double scale = kSplashIconSize * (1 - 2 * kMargin) / kTillHeight;
  cairo_translate(cr, (kSplashIconSize - kTillWidth * scale) / 2, kSplashIconSize * kMargin);
  cairo_scale(cr, scale, scale);
  drawTill(cr, kTillLeft, 0);
  cairo_destroy(cr);
  return encode(surface);
}

void writeArray(std::ostream& out, const char* name, const Png& png) {
  out << "const unsigned char " << name << "[] = {";
  for (std::size_t i = 0; i < png.size(); ++i) {
    if (i % kBytesPerSourceLine == 0) out << "\n ";
    out << ' ' << static_cast<int>(png[i]) << ',';
  }
  out << "\n};\n";
}

bool writePng(const std::string& path, const Png& png) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

bool writeSource(const std::string& path, const Png& picture, const Png& icon) {
  std::ofstream out(path, std::ios::trunc);
  out << "// Made by splash_art at build time: the launcher's splash picture and icon.\n"
         "#include \"launcher/splash.h\"\n\n"
         "namespace {\n";
  writeArray(out, "kPicture", picture);
  writeArray(out, "kIcon", icon);
  out << "}  // namespace\n\n"
         "std::span<const unsigned char> till::launcher::splashPicture() { return kPicture; }\n"
         "std::span<const unsigned char> till::launcher::splashIcon() { return kIcon; }\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: splash_art PICTURE.png ICON.png SOURCE.cpp\n");
    return 2;
  }
  const Png picture = drawPicture(), icon = drawIcon();
  if (picture.empty() || icon.empty()) {
    std::fprintf(stderr, "splash_art: the picture could not be drawn\n");
    return 1;
  }
  return writePng(argv[1], picture) && writePng(argv[2], icon) && writeSource(argv[3], picture, icon) ? 0 : 1;
}

// Fontconfig and pango keep process-wide caches until exit; in the sanitizer
// build the leak checker is told so rather than made to fail the build.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libcairo.so\nleak:libglib-2.0.so\n";
}

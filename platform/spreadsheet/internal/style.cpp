/*
 * Keeps each distinct cell style once and gives it a small index, and converts between colour
 * indexes 1..56 and packed RGB. StyleTable::intern looks a style up by its Style::key text and
 * appends it only when that text is new. paletteColor and nearestPaletteIndex both use the red +
 * green*256 + blue*65536 packing over one 56-entry table.
 */
#include "platform/spreadsheet/internal/style.h"

#include <climits>
#include <cstdlib>

namespace till::sheet {

// Every field that operator== compares goes into the text, with separators so neighbouring numbers
// cannot run together. The default style gives "-1|1|", then six "-4142,2,-4105;" groups, then
// "General".
std::string Style::key() const {
  std::string k = std::to_string(fillRgb) + '|' + (locked ? '1' : '0') + '|';
  for (const BorderLine& b : borders)
    k += std::to_string(b.lineStyle) + ',' + std::to_string(b.weight) + ',' + std::to_string(b.colorIndex) + ';';
  k += numberFormat;
  return k;
}

StyleTable::StyleTable() {
  styles_.push_back(Style{});  // no style of its own: reads as the default
  // Index 0 was pushed without an index_ entry, so this call appends a second default at index 1.
  // From then on intern(Style{}) returns 1, never 0.
  intern(Style{});
}

std::uint32_t StyleTable::intern(const Style& style) {
  std::string k = style.key();
  auto it = index_.find(k);
  if (it != index_.end()) return it->second;
  auto id = static_cast<std::uint32_t>(styles_.size());
  styles_.push_back(style);
  index_.emplace(std::move(k), id);
  return id;
}

namespace {
// Default palette as RGB triples, index 1 first.
constexpr unsigned char kPalette[56][3] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},     {0, 255, 0},     {0, 0, 255},
    {255, 255, 0},   {255, 0, 255},   {0, 255, 255},   {128, 0, 0},     {0, 128, 0},
    {0, 0, 128},     {128, 128, 0},   {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
    {128, 128, 128}, {153, 153, 255}, {153, 51, 102},  {255, 255, 204}, {204, 255, 255},
    {102, 0, 102},   {255, 128, 128}, {0, 102, 204},   {204, 204, 255}, {0, 0, 128},
    {255, 0, 255},   {255, 255, 0},   {0, 255, 255},   {128, 0, 128},   {128, 0, 0},
    {0, 128, 128},   {0, 0, 255},     {0, 204, 255},   {204, 255, 255}, {204, 255, 204},
    {255, 255, 153}, {153, 204, 255}, {255, 153, 204}, {204, 153, 255}, {255, 204, 153},
    {51, 102, 255},  {51, 204, 204},  {153, 204, 0},   {255, 204, 0},   {255, 153, 0},
    {255, 102, 0},   {102, 102, 153}, {150, 150, 150}, {0, 51, 102},    {51, 153, 102},
    {0, 51, 0},      {51, 51, 0},     {153, 51, 0},    {153, 51, 102},  {51, 51, 153},
    {51, 51, 51},
};
}  // namespace

std::int32_t paletteColor(int colorIndex) {
  // Out-of-range indexes give -1, the same value Style::fillRgb uses for no fill.
  if (colorIndex < 1 || colorIndex > 56) return -1;
  const auto& c = kPalette[colorIndex - 1];
  return c[0] + c[1] * 256 + c[2] * 65536;
}

int nearestPaletteIndex(std::int32_t rgb) {
  int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
  int best = 1, bestDistance = INT_MAX;
  for (int i = 0; i < 56; ++i) {
    const auto& c = kPalette[i];
    int d = (c[0] - r) * (c[0] - r) + (c[1] - g) * (c[1] - g) + (c[2] - b) * (c[2] - b);
    // Strict < keeps the first of equally close entries, so a colour found at two indexes maps to
    // the lower one.
    if (d < bestDistance) { bestDistance = d; best = i + 1; }
  }
  return best;
}

}  // namespace till::sheet

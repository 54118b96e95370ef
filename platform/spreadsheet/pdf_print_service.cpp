// PdfPrintService: a job's pages drawn with pango on a cairo PDF surface.
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <map>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/services.h"

namespace till::sheet {
namespace {

// A4 size in PDF points. Every page of the surface has this size, and text starts kMargin points
// in from the top and left edges.
constexpr double kPageWidth = 595.0;   // A4 in points
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 36.0;
constexpr double kRowHeight = 14.0;
constexpr double kMinColumnWidth = 24.0;
// A Pango description with a list of font families, tried in order, at size 9.
constexpr const char* kFont = "Noto Sans CJK SC, WenQuanYi Zen Hei, Sans 9";

// Owns the PDF surface and the drawing context for one output file. The destructor destroys the
// context before it finishes the surface, and finishing is what completes the PDF on disk.
struct Surface {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit Surface(const std::string& file)
      : surface(cairo_pdf_surface_create(file.c_str(), kPageWidth, kPageHeight)), cr(cairo_create(surface)) {}
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
};

// Columns as wide as their widest text, laid left to right from the margin.
std::map<int, double> columnOffsets(cairo_t* cr, PangoLayout* layout, const PrintedPage& page) {
  std::map<int, double> widths;
  for (const PrintedCell& cell : page.cells) {
    pango_layout_set_text(layout, cell.text.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // A column is as wide as its widest text plus 6 points, and never narrower than
    // kMinColumnWidth. For example, texts 10 and 40 pixels wide give 46, and an empty text gives
    // 24.
    widths[cell.column] = std::max({widths[cell.column], double(w) + 6, kMinColumnWidth});
  }
  std::map<int, double> offsets;
  double x = kMargin;
  // std::map walks columns in ascending order, so a column absent from the page takes no space.
  // Columns 1 and 3 with widths 46 and 24 start at 36 and 82.
  for (auto& [column, width] : widths) {
    offsets[column] = x;
    x += width;
  }
  return offsets;
}

void drawPage(cairo_t* cr, PangoLayout* layout, const PrintedPage& page, bool blackAndWhite) {
  auto offsets = columnOffsets(cr, layout, page);
  std::map<int, double> rowY;
  // Each row gets a line the first time one of its cells is met, kRowHeight below the line before
  // it. Lines follow the order cells arrive in, not their row numbers.
  double y = kMargin;
  for (const PrintedCell& cell : page.cells)
    if (!rowY.count(cell.row)) {
      rowY[cell.row] = y;
      y += kRowHeight;
    }
  for (const PrintedCell& cell : page.cells) {
    // Only the colour name "Red" draws in dark red (0.8, 0, 0). Every other cell, and every cell
    // of a black-and-white job, draws black.
    bool red = !blackAndWhite && cell.colour == "Red";
    cairo_set_source_rgb(cr, red ? 0.8 : 0, 0, 0);
    cairo_move_to(cr, offsets[cell.column], rowY[cell.row]);
    pango_layout_set_text(layout, cell.text.c_str(), -1);
    pango_cairo_show_layout(cr, layout);
  }
  // Each drawPage call ends by emitting exactly one PDF page.
  cairo_show_page(cr);
}

}  // namespace

PdfPrintService::PdfPrintService(std::string folder) : folder_(std::move(folder)) {}

void PdfPrintService::print(const PrintJob& job) {
  // Without printToFile, the name comes from the sheet and this service's counter, for example
  // folder/Sheet1-0.pdf and then Sheet1-1.pdf. The counter advances even when the write then
  // fails.
  std::string file = !job.printToFile.empty() ? job.printToFile
                                               : folder_ + "/" + job.sheetName + "-" + std::to_string(next_++) + ".pdf";
  Surface out(file);
  // cairo reports a file it cannot create through the surface status, not through a null pointer.
  // This check turns that status into error 1004.
  if (cairo_surface_status(out.surface) != CAIRO_STATUS_SUCCESS)
    throw AutomationError(1004, "PrintOut", "Cannot write the printed pages to " + file);
  PangoLayout* layout = pango_cairo_create_layout(out.cr);
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  pango_layout_set_font_description(layout, font);
  // Collated copies print the whole job again; otherwise each page repeats in place.
  int copies = std::max(1, job.copies);
  // With two pages and two copies, collated output runs 1, 2, 1, 2 and uncollated output runs 1,
  // 1, 2, 2. A copies value of zero or less prints once.
  if (job.collate) {
    for (int c = 0; c < copies; ++c)
      for (const PrintedPage& page : job.pages) drawPage(out.cr, layout, page, job.blackAndWhite);
  } else {
    for (const PrintedPage& page : job.pages)
      for (int c = 0; c < copies; ++c) drawPage(out.cr, layout, page, job.blackAndWhite);
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  // written_ collects every produced file path, in the order the files were made.
  written_.push_back(file);
}

}  // namespace till::sheet

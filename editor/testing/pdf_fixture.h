#pragma once
// A PDF to bring in, drawn by cairo: `pages` pages of `w` x `h` points, each
// filled with its own grey.

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <filesystem>

namespace palvoro::test {

inline std::filesystem::path make_pdf(const std::filesystem::path& path, int pages, double w = 400, double h = 300) {
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), w, h);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    cairo_set_source_rgb(cr, 0.2 + 0.6 * i / std::max(1, pages), 0.4, 0.6);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return path;
}

}  // namespace palvoro::test

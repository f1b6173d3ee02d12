#pragma once
// The GTK 3 test window of the accessibility tests (programs/gtk_form.cpp):
// started on the current X display with the accessibility bus of the
// environment (a test's own: testing/accessibility_bus.h), and stopped by its
// own process id when the object goes.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/src/error.h"

namespace palvoro::platform::testing {

class GtkForm {
 public:
  struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t center_x() const { return x + width / 2; }
    std::int32_t center_y() const { return y + height / 2; }
  };

  ~GtkForm();
  GtkForm(const GtkForm&) = delete;
  GtkForm& operator=(const GtkForm&) = delete;

  // Fails when the program cannot start or has not drawn its window within
  // 30 seconds. `with_page`: below the fields, an area the accessibility
  // tree shows as a browser's web page. `accessible` false: the program
  // keeps off the accessibility bus, as an app without a tree does.
  static Result<std::unique_ptr<GtkForm>> start(bool with_page = false, bool accessible = true);

  pid_t pid() const { return pid_; }
  // Waits, at most 30 seconds, until the program has printed `line` (such as
  // "focus password") since the last line waited for.
  bool wait_for_line(const std::string& line);
  // The lines the last wait went through.
  const std::string& seen() const { return seen_; }
  // The controls on the desktop, in pixels.
  Rect save;
  Rect cancel;
  Rect text;
  Rect password;
  Rect page;  // only with a page

 private:
  GtkForm() = default;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string unread_;  // printed and not yet waited for
  std::string seen_;    // the lines the last wait went through
};

}  // namespace palvoro::platform::testing

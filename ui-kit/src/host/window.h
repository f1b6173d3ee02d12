// A desktop window for the kit host: GLFW for the window, pointer, keys,
// text, wheel and clipboard, OpenGL 3 for drawing the host's frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/src/error.h"
#include "ui-kit/src/host/host.h"

struct GLFWwindow;
struct GLFWcursor;

namespace palvoro::ui_kit {

class Window {
 public:
  // Opens a window of `size` points; an error when there is no display or
  // no OpenGL 3 context can be made. The host's clipboard becomes the
  // system's. Our windows are left out of screen recordings and stills
  // unless `capturable` is set.
  static Result<std::unique_ptr<Window>> open(Host& host, const std::string& title, Vec2 size, bool capturable = false);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool should_close() const;
  // Waits for events up to `timeout` seconds (0: just polls) and returns the
  // next frame's input.
  FrameInput poll(double timeout = 0);
  // Ends a wait in `poll` from any thread (a job that finished).
  static void wake();
  // Draws the host's last frame over `clear` and shows it.
  void present(Color clear);
  // Keeps the pixels of the next presented frame for `read_pixels`.
  void capture_next_frame() { capture_ = true; }
  // The captured frame's pixels as top-down RGBA rows (empty when none).
  std::vector<std::uint8_t> read_pixels(int& width, int& height) const;
  GLFWwindow* handle() const { return window_; }

 private:
  Window(Host& host, GLFWwindow* w) : host_(&host), window_(w) {}
  // Brings the textures of the host's pictures up to date.
  void upload_pictures();
  struct PictureTexture {
    unsigned texture = 0;
    int width = 0, height = 0;
    std::uint64_t generation = 0;
  };
  Host* host_;
  GLFWwindow* window_ = nullptr;
  unsigned font_texture_ = 0;
  std::unordered_map<Id, PictureTexture> picture_textures_;
  std::uint64_t uploaded_generation_ = ~std::uint64_t(0);
  FrameInput pending_;
  double last_press_ = -1.0;
  // A quick click can press and release between two polls; the release is
  // then held back one frame so the frame still sees the button down.
  bool pressed_since_poll_ = false;
  bool release_held_ = false;
  bool capture_ = false;
  std::vector<std::uint8_t> captured_;
  int captured_w_ = 0, captured_h_ = 0;
  bool dark_ = true;
  // The pointing hand, made when first asked for; whether it shows now.
  GLFWcursor* hand_ = nullptr;
  bool hand_shown_ = false;
  friend struct WindowCallbacks;
};

}  // namespace palvoro::ui_kit

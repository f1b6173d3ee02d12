// A picture's pixels in memory the window can hand to the X server as they
// are: rows of blue, green, red and a spare byte, top row first. A picture
// drawn elsewhere (the editor's preview, drawn on its own thread) is read
// into one there; a window drawn on the processor then puts the picture on
// the display straight from it where the picture shows whole and untouched,
// instead of drawing it and reading it back on the window's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace palvoro::ui_kit {

class ServerPixels {
 public:
  // A width × height buffer; none where no memory can be shared (no System V
  // shared memory, a size out of reach).
  static std::shared_ptr<ServerPixels> make(int width, int height);
  ~ServerPixels();
  ServerPixels(const ServerPixels&) = delete;
  ServerPixels& operator=(const ServerPixels&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t bytes() const { return std::size_t(width_) * std::size_t(height_) * 4; }
  std::uint8_t* data() const { return data_; }
  // The shared memory segment the pixels lie in.
  int segment() const { return segment_; }
  // Every pixel's spare byte is 255 (an opaque picture): the owner looks
  // once it wrote them. Only such pixels are put as they are; a picture
  // that lets something show through is drawn.
  bool opaque() const { return opaque_; }
  void find_opaque();

 private:
  ServerPixels(int width, int height, int segment, std::uint8_t* data)
      : width_(width), height_(height), segment_(segment), data_(data) {}
  int width_ = 0, height_ = 0;
  int segment_ = -1;
  std::uint8_t* data_ = nullptr;
  bool opaque_ = false;
};

// Whether a window of this process puts pictures from their server pixels
// (one drawn on the processor that puts its changed areas through memory
// shared with the X server): a picture's owner reads them only then.
bool window_takes_server_pixels();
void set_window_takes_server_pixels(bool takes);

}  // namespace palvoro::ui_kit

#pragma once
// Reading the lines of text in a picture.
//
// On Linux this is Tesseract with its English data; without that data no
// recogniser can be made.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::text {

// A word's rectangle in the picture's pixels, and how sure the recogniser
// is of the word (0 to 100).
struct WordBox {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double confidence = 100;
};

// One line as the recogniser found it: its text and the rectangles of its
// words, in reading order.
struct RecognizedLine {
  std::string text;
  std::vector<WordBox> words;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // The largest width or height the recogniser takes; 0 when it names none.
  virtual std::uint32_t max_image_dimension() const = 0;
  // The lines of a picture of packed BGRA (width × 4 bytes a row).
  virtual Result<std::vector<RecognizedLine>> recognize(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                        std::uint32_t height) = 0;
  // The lines of a picture of a screen's controls and windows: each run of
  // text on one line (a label, a heading, a line of a page) is a line of
  // its own, in reading order, read on its own surface's colour at the size
  // the recogniser reads best. By default read as a page.
  virtual Result<std::vector<RecognizedLine>> recognize_screen(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                               std::uint32_t height) {
    return recognize(bgra, width, height);
  }
  // The words of a picture that holds one line of text on one colour (a
  // button's label, a menu item), whatever the colours and the text's size:
  // the recogniser prepares it as it reads best. Boxes in the picture's
  // pixels. By default read as a page.
  virtual Result<std::vector<RecognizedLine>> recognize_line(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                             std::uint32_t height) {
    return recognize(bgra, width, height);
  }
};

// A recogniser for English text; fails with the reason when none can be made
// (no recognition data installed).
Result<std::unique_ptr<TextRecognizer>> open_text_recognizer();

}  // namespace palvoro::platform::text

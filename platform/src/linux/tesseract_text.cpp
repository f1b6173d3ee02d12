// Text recognition through Tesseract's LSTM engine with the English data.

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/src/text/text_recognizer.h"

namespace palvoro::platform::text {
namespace {

class TesseractRecognizer final : public TextRecognizer {
 public:
  explicit TesseractRecognizer(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
  ~TesseractRecognizer() override { api_->End(); }

  std::uint32_t max_image_dimension() const override { return 0; }

  Result<std::vector<RecognizedLine>> recognize(std::span<const std::uint8_t> bgra, std::uint32_t width,
                                                std::uint32_t height) override {
    if (width == 0 || height == 0 || bgra.size() < std::size_t{width} * height * 4) {
      return fail("the picture does not hold its pixels", ErrorKind::InvalidInput);
    }
    // Grey is all the recogniser needs; it also spares it the channel order.
    std::vector<std::uint8_t> grey(std::size_t{width} * height);
    for (std::size_t i = 0; i < grey.size(); ++i) {
      const std::uint8_t* p = bgra.data() + i * 4;
      grey[i] = static_cast<std::uint8_t>((p[0] * 29u + p[1] * 150u + p[2] * 77u) >> 8);
    }
    api_->SetImage(grey.data(), static_cast<int>(width), static_cast<int>(height), 1, static_cast<int>(width));
    api_->SetSourceResolution(96);
    if (api_->Recognize(nullptr) != 0) {
      api_->Clear();
      return fail("the recogniser gave no result");
    }
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
      do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) lines.emplace_back();
        std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!word || !it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) continue;
        RecognizedLine& line = lines.back();
        if (!line.text.empty()) line.text += ' ';
        line.text += word.get();
        line.words.push_back(WordBox{static_cast<double>(left), static_cast<double>(top),
                                     static_cast<double>(right - left), static_cast<double>(bottom - top)});
      } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    api_->Clear();
    return lines;
  }

 private:
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace

Result<std::unique_ptr<TextRecognizer>> open_text_recognizer() {
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // The library's own progress notes ("Detected 25 diacritics", "Empty
  // page!!") would go to the program's terminal; they go nowhere.
  const std::vector<std::string> names{"debug_file"};
  const std::vector<std::string> values{"/dev/null"};
  if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values, false) != 0) {
    api->End();
    return fail("no English text-recognition data is installed (tesseract-ocr-eng)", ErrorKind::NotFound);
  }
  api->SetPageSegMode(tesseract::PSM_AUTO);
  std::unique_ptr<TextRecognizer> r = std::make_unique<TesseractRecognizer>(std::move(api));
  return r;
}

}  // namespace palvoro::platform::text

#pragma once
// The interactive demo page: one self-contained HTML document with its style
// sheet and script inline.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "project/src/interactive_demo/page_model.h"

namespace palvoro {
namespace page {

std::string write_html(const DemoPage& page);

// "data:" + MIME + ";base64," + the bytes in base64.
std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes);
std::string base64(std::span<const std::uint8_t> bytes);

// & < > " ' as entities; control characters other than tab and line feed
// dropped.
std::string escape_html(std::string_view text);
// Seconds with up to 3 decimals ("2.5", "12"); 0 for non-finite or negative.
std::string seconds(double v);
// Up to 3 decimals within -1000..1000, then "%".
std::string percent(double v);
std::string percent_number(double v);

// The text colour that reads on the accent: white, or near-black #111114.
Rgb8 on_accent(Rgb8 accent);

// The fixed style sheets and script every page carries.
std::string_view style_sheet();
std::string_view noscript_style_sheet();
std::string_view script();

}  // namespace page

namespace demo {

// "<name> - Interactive demo", the name made safe as a file name.
std::string output_name(std::string_view project_name);

}  // namespace demo
}  // namespace palvoro

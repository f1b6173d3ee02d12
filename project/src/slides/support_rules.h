#pragma once
// Small rules the slide code relies on: saved template names, the save
// options of a saved template, and which spoken words count as keywords.

#include <string>
#include <string_view>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

// What a saved slide template keeps of the slide it was made from.
struct SaveOptions {
  bool keep_text = false;
  bool keep_pictures = false;
  bool keep_custom_logo = false;
  bool operator==(const SaveOptions&) const = default;
};
PV_JSON(SaveOptions);

namespace slide_rules {

// The name with runs of white space collapsed to one space and the ends
// trimmed; refused with "Use a template name of 1–80 characters" when empty,
// longer than 80 characters or holding a control character.
Result<std::string> template_name(std::string_view text);

// Whether a spoken word is worth keeping as a slide keyword: words of at least
// three characters that are not stop words, and any word with a digit.
bool is_keyword(std::string_view word);

}  // namespace slide_rules
}  // namespace palvoro

#pragma once
// Plain words for what the recording knows in platform terms: the role of
// the clicked element ("AXPopUpButton" reads "pop up button"), and the name a
// copied picture takes in the project's slide assets.

#include <filesystem>
#include <string>
#include <string_view>

namespace palvoro::agents {

// Every leading "AX" goes; each upper-case letter after the first character
// starts a new word; everything is lower-cased.
std::string role_words(std::string_view role);

}  // namespace palvoro::agents

namespace palvoro::assets {

// The copy's file name: the source's own (bad bytes read as U+FFFD), or
// "picture.png" when the path names no file (a root, "..", a trailing "/").
std::string picture_copy_name(const std::filesystem::path& source);

}  // namespace palvoro::assets

// Platform wording: texts written with the other desktop's vocabulary and
// key glyphs are rewritten into this desktop's terms (the file manager, the
// Trash, the system keyring, this computer) and written key names just
// before they are shown or sent.
#pragma once

#include <string>
#include <string_view>

namespace palvoro::ui_kit::words {

// A text that lives for the whole process in, one that does too out: the
// input itself when nothing needs rewriting, else a rewritten copy cached by
// the input's address and length.
std::string_view in_desktop_words(std::string_view literal);
// The same for an owned text; no cache.
std::string in_desktop_words_owned(std::string text);
// Whether the text holds a key glyph (⌃ ⌘ ⌥ ⌦ ⌫ ↩ ⇧) or any phrase of the
// table anywhere.
bool needs_rewrite(std::string_view text);
// The rewritten copy: phrases first, then key glyphs.
std::string rewrite(std::string_view text);

// The text without the media layer's result codes: each "(0x" + eight hex
// digits + ")" goes with the space before it, and a code standing alone
// becomes "a media error". The codes stay in the log, never in front of a
// person.
std::string without_codes(std::string_view text);

}  // namespace palvoro::ui_kit::words

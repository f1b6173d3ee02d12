/*
 * Keeps the prompter's notes in step with a text file. open loads the text, tick is called
 * repeatedly with the editor's text and saves once it has rested for kSaveDelay, and flush saves
 * without waiting. Comparing the current text with the last saved one decides whether anything is
 * written.
 */
#include "app/src/capture/notes_file.h"

#include <unistd.h>

#include <system_error>

#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "base/src/unicode.h"

namespace palvoro::prompter {

// Turns both "\r\n" and a lone "\r" into one "\n": "a\r\nb\rc" becomes "a\nb\nc".
std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

NotesFile NotesFile::open(std::filesystem::path path) {
  NotesFile f;
  f.path_ = std::move(path);
  std::error_code ec;
  const auto size = std::filesystem::file_size(f.path_, ec);
  // A size that cannot be read, as for a missing file, is no error here: the read below fails and
  // the notes start empty.
  if (!ec && size > kNotesReadCap) {
    log::line("prompter", "the notes file is too large to open (" + std::to_string(size) + " bytes); starting empty");
    return f;
  }
  auto text = fsutil::read_file(f.path_, fsutil::ReadOptions{kNotesReadCap, true});
  if (!text || !unicode::is_valid_utf8(*text)) return f;
  // The editor hands its text back with "\n" line ends; holding the file's
  // text in that form keeps an untouched file from being rewritten.
  f.saved_ = normalize_line_ends(*text);
  f.current_ = f.saved_;
  return f;
}

void NotesFile::tick(const std::string& editor_text, Clock::time_point now) {
  if (editor_text != current_) {
    current_ = editor_text;
    // Every edit restarts the delay, and typing back to the saved text cancels it.
    changed_at_ = current_ == saved_ ? std::nullopt : std::optional(now);
  }
  if (!changed_at_ || std::chrono::duration<double>(now - *changed_at_).count() < kSaveDelay) return;
  // flush can leave the timer running when the text already equals the saved one; it is cleared
  // here without a write.
  if (current_ == saved_) {
    changed_at_.reset();
    return;
  }
  save();
}

void NotesFile::flush(const std::string& editor_text) {
  current_ = editor_text;
  if (current_ != saved_) save();
}

void NotesFile::save() {
  if (Status st = write(path_, current_); !st) {
    const std::string message = st.error().to_string();
    // A failed save keeps the timer, so the next tick tries again at once; the same message is
    // logged only once in a row.
    if (message != last_error_) log::line("prompter", "saving the notes: " + message);
    last_error_ = message;
    return;
  }
  saved_ = current_;
  changed_at_.reset();
  last_error_.clear();
}

Status NotesFile::write(const std::filesystem::path& path, std::string_view text) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fsutil::create_private_dirs(path.parent_path(), ec);
    if (ec) return fail(Error::from_code(ec).context("creating " + path.parent_path().string()));
  }
  fsutil::AtomicOptions options;
  std::filesystem::path temp = path;
  // For notes.txt and process 123 this gives notes.txt.tmp-123 in the same folder, so two running
  // processes do not share a temporary file.
  temp.replace_extension(".txt.tmp-" + std::to_string(::getpid()));
  options.temp = temp;
  return fsutil::write_atomic(path, normalize_line_ends(text), options);
}

}  // namespace palvoro::prompter

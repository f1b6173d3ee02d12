#pragma once
// The lines on the agent pipe: the agent server writes one `Call` per tool
// call and the application answers with a `Reply` carrying the same id. Each
// message is one line of compact JSON ended by a line feed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

class PipeConnection;

// Who is calling.
struct AgentInfo {
  std::string name;        // the agent client's own name, or "terminal"
  std::string version;     // the client's version text
  std::string credential;  // 64 hexadecimal digits when valid; empty when none

  // The display name of `name`.
  std::string display_name() const;
  // Display name, " [installation:", the credential's fingerprint and "]";
  // none when the credential is not valid.
  std::optional<std::string> installation_label() const;

  bool operator==(const AgentInfo&) const = default;
};
PV_JSON(AgentInfo);

// One picture of a reply.
struct Image {
  std::string mime;    // "image/jpeg", ...
  std::string base64;  // the bytes in standard base64

  bool operator==(const Image&) const = default;
};
PV_JSON(Image);

// One tool call.
struct Call {
  std::uint64_t id = 0;  // numbered 1, 2, 3, ... on its connection
  AgentInfo agent;
  std::string tool;
  json::Value args;     // normally an object
  std::string catalog;  // the caller's tool catalog fingerprint; empty when none
  // The caller takes progress lines for this call (replies with `progress`
  // set) before its answer; without it none is sent.
  bool progress = false;

  // The message as one line, line feed included.
  std::string to_line() const;
  // Writes the line with one write-all.
  Status write_line(PipeConnection& connection) const;

  // True when `catalog` is not byte for byte `own_fingerprint` (the catalog
  // of this program); an empty `catalog` always differs.
  static bool catalog_differs(const Call& call, std::string_view own_fingerprint);

  bool operator==(const Call&) const = default;
};
PV_JSON(Call);

// The answer to one call.
struct Reply {
  std::uint64_t id = 0;  // the id of the call it answers
  bool ok = false;
  std::string text;
  json::Value data;  // null when there is none; {"code": ...} for an error
  std::vector<Image> images;
  // Set on a progress line: what the call waits for now. Such a line is not
  // the answer; the call goes on. Sent only for calls that take them.
  std::optional<std::string> progress = std::nullopt;

  // A progress line for the call `id`.
  static Reply progress_line(std::uint64_t id, std::string text);

  // A failed reply: `text` the message, `data` {"code": code}, id 0 (the
  // answering side fills it in).
  static Reply error(std::string_view code, std::string_view message);
  static Reply error_with_text(std::string_view code, std::string text);
  static Reply with_data(Reply reply, json::Value value);
  static Reply with_images(Reply reply, std::vector<Image> images);

  std::string to_line() const;
  Status write_line(PipeConnection& connection) const;

  bool operator==(const Reply&) const = default;
};
PV_JSON(Reply);

namespace wire {

// True for a "busy" refusal that asks to be tried again soon: every place
// for calls or background work was taken, or the application was in the
// middle of a step that ends by itself. Refusals that wait on something
// longer (a recording, a running export) are not.
bool asks_to_retry(const Reply& reply);

// Byte limits of one line, line feed included: the application reads calls
// with the first, the agent server reads replies with the second.
inline constexpr std::size_t kCallLineLimit = std::size_t{1} << 20;
inline constexpr std::size_t kReplyLineLimit = std::size_t{64} << 20;

// A buffered reader over any byte source (a pipe connection, memory).
class BufferedReader {
 public:
  // Reads at most `buffer.size()` bytes; 0 means the end of the stream.
  using Source = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

  explicit BufferedReader(Source source, std::size_t capacity = 8192);

  // Appends to `out` the bytes up to and including the next line feed, but
  // never more than `max` bytes. Returns how many were appended; 0 only at
  // the end of the stream.
  Result<std::size_t> read_line(std::string& out, std::size_t max);

 private:
  Source source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// Reads one line of at most `limit` bytes (its line feed included) and
// parses it as a `Call` or a `Reply`. None when the stream ended before any
// byte. A longer line is the error "message too long"; text that is not one
// JSON value of the record is an error of kind InvalidData with the reader's
// message. A last line without a line feed is read like any other.
template <class T>
Result<std::optional<T>> read_line_message(BufferedReader& reader, std::size_t limit);

// Parses one line's bytes as a `Call` or a `Reply` (the framing's second half).
template <class T>
Result<T> parse_line(std::string_view line);

}  // namespace wire
}  // namespace palvoro

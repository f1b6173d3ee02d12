#include "agent/src/wire/messages.h"

#include <algorithm>
#include <cstring>

#include "agent/src/wire/pipe.h"
#include "base/src/json/record.h"

namespace palvoro {

namespace {

bool string_empty(const std::string& s) { return s.empty(); }
bool images_empty(const std::vector<Image>& v) { return v.empty(); }

}  // namespace

constexpr auto kAgentInfo = json::record<AgentInfo>("AgentInfo",                             //
                                                    json::def("name", &AgentInfo::name),        //
                                                    json::def("version", &AgentInfo::version),  //
                                                    json::def("credential", &AgentInfo::credential).skip_if(string_empty));
PV_JSON_IMPL(AgentInfo, kAgentInfo)

constexpr auto kImage = json::record<Image>("Image",                           //
                                            json::req("mime", &Image::mime),  //
                                            json::req("base64", &Image::base64));
PV_JSON_IMPL(Image, kImage)

constexpr auto kCall = json::record<Call>("Call",                          //
                                          json::req("id", &Call::id),        //
                                          json::def("agent", &Call::agent),  //
                                          json::req("tool", &Call::tool),    //
                                          json::def("args", &Call::args),    //
                                          json::def("catalog", &Call::catalog).skip_if(string_empty),
                                          json::def("progress", &Call::progress).skip_if(json::is_false));
PV_JSON_IMPL(Call, kCall)

constexpr auto kReply = json::record<Reply>("Reply",                          //
                                            json::req("id", &Reply::id),      //
                                            json::req("ok", &Reply::ok),      //
                                            json::def("text", &Reply::text),  //
                                            json::def("data", &Reply::data),  //
                                            json::def("images", &Reply::images).skip_if(images_empty),
                                            json::def("progress", &Reply::progress).skip_if_none());
PV_JSON_IMPL(Reply, kReply)

namespace {

template <class T>
std::string line_of(const T& message) {
  std::string line;
  line.reserve(128);
  line = json::to_compact(message);
  line.push_back('\n');
  return line;
}

}  // namespace

std::string Call::to_line() const { return line_of(*this); }

Status Call::write_line(PipeConnection& connection) const {
  const std::string line = to_line();
  return connection.write_all({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

bool Call::catalog_differs(const Call& call, std::string_view own_fingerprint) {
  return call.catalog.empty() || call.catalog != own_fingerprint;
}

Reply Reply::progress_line(std::uint64_t id, std::string text) {
  Reply r;
  r.id = id;
  r.ok = true;
  r.progress = std::move(text);
  return r;
}

Reply Reply::error(std::string_view code, std::string_view message) {
  return error_with_text(code, std::string(message));
}

Reply Reply::error_with_text(std::string_view code, std::string text) {
  Reply r;
  r.ok = false;
  r.text = std::move(text);
  r.data = json::Value::object();
  r.data["code"] = std::string(code);
  return r;
}

Reply Reply::with_data(Reply reply, json::Value value) {
  reply.data = std::move(value);
  return reply;
}

Reply Reply::with_images(Reply reply, std::vector<Image> images) {
  reply.images = std::move(images);
  return reply;
}

std::string Reply::to_line() const {
  // Written field by field in the record's order, the data dumped as it is
  // held (its keys are already sorted): a large reply is not copied into an
  // ordered value first. The bytes are the record writer's.
  std::string line = "{\"id\":";
  line += std::to_string(id);
  line += ok ? ",\"ok\":true,\"text\":" : ",\"ok\":false,\"text\":";
  line += json::dump_compact(json::Value(text));
  line += ",\"data\":";
  line += json::dump_compact(data);
  if (!images.empty()) {
    line += ",\"images\":";
    line += json::to_compact(images);
  }
  if (progress) {
    line += ",\"progress\":";
    line += json::dump_compact(json::Value(*progress));
  }
  line += "}\n";
  return line;
}

Status Reply::write_line(PipeConnection& connection) const {
  const std::string line = to_line();
  return connection.write_all({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

namespace wire {

bool asks_to_retry(const Reply& reply) {
  if (reply.ok || !reply.data.is_object()) return false;
  const auto code = reply.data.find("code");
  if (code == reply.data.end() || !code->is_string() || code->get_ref<const std::string&>() != "busy") return false;
  const std::string_view text = reply.text;
  for (std::string_view ending : {"; try again", "; retry shortly.", "; retry later.", "; try again in a moment."})
    if (text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending) return true;
  return false;
}

BufferedReader::BufferedReader(Source source, std::size_t capacity)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(capacity, 1)) {}

Result<std::size_t> BufferedReader::read_line(std::string& out, std::size_t max) {
  std::size_t appended = 0;
  while (appended < max) {
    if (begin_ == end_) {
      if (!source_) return appended;  // no source reads as the end of input
      PV_TRY_ASSIGN(const std::size_t n, source_(std::span<std::uint8_t>(buffer_)));
      if (n == 0) return appended;
      begin_ = 0;
      end_ = std::min(n, buffer_.size());
    }
    std::size_t take = std::min(end_ - begin_, max - appended);
    const auto* start = buffer_.data() + begin_;
    const void* lf = std::memchr(start, '\n', take);
    const bool line_end = lf != nullptr;
    if (line_end) take = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - start) + 1;
    out.append(reinterpret_cast<const char*>(start), take);
    begin_ += take;
    appended += take;
    if (line_end) break;
  }
  return appended;
}

template <class T>
Result<T> parse_line(std::string_view line) {
  auto r = json::from_text<T>(line);
  if (!r) return fail(Error(r.error().to_string(), ErrorKind::InvalidData));
  return r;
}

template <class T>
Result<std::optional<T>> read_line_message(BufferedReader& reader, std::size_t limit) {
  std::string line;
  // One byte past the limit tells a line that is too long from one that just fits.
  const std::size_t max = limit == SIZE_MAX ? limit : limit + 1;
  PV_TRY_ASSIGN(const std::size_t n, reader.read_line(line, max));
  if (n == 0) return std::optional<T>();
  if (n > limit) return fail(Error("message too long", ErrorKind::InvalidData));
  PV_TRY_ASSIGN(T message, parse_line<T>(line));
  return std::optional<T>(std::move(message));
}

template Result<Call> parse_line<Call>(std::string_view);
template Result<Reply> parse_line<Reply>(std::string_view);
template Result<std::optional<Call>> read_line_message<Call>(BufferedReader&, std::size_t);
template Result<std::optional<Reply>> read_line_message<Reply>(BufferedReader&, std::size_t);

}  // namespace wire
}  // namespace palvoro

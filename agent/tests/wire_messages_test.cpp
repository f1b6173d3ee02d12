// The pipe's lines: the JSON form of calls and replies, the readers' rules
// (repeated members, the array form, defaults), and the line framing with its
// byte limit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "agent/src/wire/messages.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

// A reader over bytes in memory, handed out `chunk` bytes at a time.
wire::BufferedReader memory_reader(std::string bytes, std::size_t chunk = 8192) {
  // The bytes and the position are held by shared pointers because the reader outlives this
  // function, and any copy of the callback has to go on from the same position.
  auto data = std::make_shared<const std::string>(std::move(bytes));
  auto at = std::make_shared<std::size_t>(0);
  return wire::BufferedReader(
      [data, at, chunk](std::span<std::uint8_t> buf) -> Result<std::size_t> {
        // The smallest of the room offered, the chunk and what is left. At the end that is 0,
        // which the reader takes as the end of the stream.
        const std::size_t n = std::min({buf.size(), chunk, data->size() - *at});
        std::memcpy(buf.data(), data->data() + *at, n);
        *at += n;
        return n;
      },
      8192);
}

template <class T>
std::string read_error(const std::string& line) {
  // Folds the result into one string, "ok" or the error's text, so a table can hold both outcomes
  // in one column.
  return test::ok_or_error(wire::parse_line<T>(line));
}

TEST(WireMessages, WrittenForms) {
  Call call;
  call.id = 1;
  call.agent = {"codex-mcp-client", "", ""};
  call.tool = "status";
  call.args = json::Value::object();
  // An empty credential, an empty catalog and an unset progress flag are left out, but an empty
  // version is written.
  EXPECT_EQ(call.to_line(), R"({"id":1,"agent":{"name":"codex-mcp-client","version":""},"tool":"status","args":{}})" "\n");

  call.agent.credential = std::string(64, 'a');
  call.catalog = "0123456789abcdef";
  call.args = json::parse(R"({"z": 1, "a": {"y": 2, "b": 3}})").value();
  // Members of args come out sorted at every depth: z before a going in, a before z coming out,
  // and b before y inside it.
  EXPECT_EQ(call.to_line(), R"({"id":1,"agent":{"name":"codex-mcp-client","version":"","credential":")" +
                                std::string(64, 'a') +
                                R"("},"tool":"status","args":{"a":{"b":3,"y":2},"z":1},"catalog":"0123456789abcdef"})" "\n");

  Reply busy = Reply::error("busy", "Background work is at capacity; retry shortly.");
  // Reply::error isn't given an id; whoever answers a call sets it before the line is written.
  busy.id = 3;
  EXPECT_EQ(busy.to_line(),
            R"({"id":3,"ok":false,"text":"Background work is at capacity; retry shortly.","data":{"code":"busy"}})" "\n");

  Reply plain;
  plain.id = 4;
  plain.ok = true;
  EXPECT_EQ(plain.to_line(), R"({"id":4,"ok":true,"text":"","data":null})" "\n");

  Reply pictures = Reply::with_images(plain, {{"image/jpeg", "/9j/"}});
  EXPECT_EQ(pictures.to_line(),
            R"({"id":4,"ok":true,"text":"","data":null,"images":[{"mime":"image/jpeg","base64":"/9j/"}]})" "\n");
}

// A reply line is written without the record writer's copy of the data; its
// bytes must stay the record writer's for every kind of content.
TEST(WireMessages, ReplyLineIsTheRecordForm) {
  Reply nested;
  // The largest 64-bit unsigned value, 2^64 - 1. A writer that went through a signed integer or a
  // double would change it.
  nested.id = 18446744073709551615u;
  nested.ok = true;
  // One string with a two-byte character, quotes, a line feed, a control character and a byte that
  // is never valid UTF-8, so each escaping path is taken. The line feed has to be escaped, or it
  // would end the message early.
  nested.text = "caf\xC3\xA9 \"quoted\"\n\x01 and a bad byte \xFF";
  nested.data = json::Value::parse(R"({"z":[1,-2,3.5,12.0,null,true],"a":{"\u00e9":"x","b":[]},"e":{}})");
  // JSON has no form for NaN, so both writers have to replace it in the same way.
  nested.data["nan"] = std::nan("");
  nested.data["big"] = 1e300;
  // C0 80 is an overlong form that UTF-8 forbids: two bad bytes in a row, unlike the single one in
  // the text.
  nested.data["bad"] = std::string("\xC0\x80");
  Reply pictures = Reply::with_images(nested, {{"image/jpeg", "/9j/"}, {"image/png", ""}});
  for (const Reply& r : {nested, pictures, Reply::error("busy", ""), Reply{}}) {
    // Compared with the general writer instead of a literal, so a change in how that one writes
    // numbers or bad bytes shows up here as a difference.
    EXPECT_EQ(r.to_line(), json::to_compact(r) + "\n");
  }
}

TEST(WireMessages, RoundTripKeepsEveryField) {
  Call call{7, {"claude-code", "1.0", std::string(64, 'F')}, "look", json::parse(R"({"k": [1, "x"]})").value(), "ab"};
  auto back = wire::parse_line<Call>(call.to_line());
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, call);

  // Args left null have to come back as null, not as an empty object.
  Call bare{2, {}, "status", json::Value(), ""};
  auto bare_back = wire::parse_line<Call>(bare.to_line());
  ASSERT_TRUE(bare_back);
  EXPECT_EQ(*bare_back, bare);

  // with_data puts its own value in place of the data the error was built with; the extra member
  // id shows that more than the code survives the trip.
  Reply reply = Reply::with_data(Reply::error_with_text("not_found", "No such item."), json::parse(R"({"code": "not_found", "id": 5})").value());
  reply.id = 9;
  reply.images = {{"image/png", "iVBO"}, {"image/jpeg", ""}};
  auto reply_back = wire::parse_line<Reply>(reply.to_line());
  ASSERT_TRUE(reply_back);
  EXPECT_EQ(*reply_back, reply);
}

TEST(WireMessages, ReadingRules) {
  struct Case {
    const char* line;
    const char* outcome;
  };
  // Unknown members are skipped and repeated ones refused. In the array form members go by
  // position and trailing ones may be left out if they have a default: [1] fails with length 2,
  // not 1, because the agent in second place has a default and the tool in third place is the
  // first one truly missing.
  const Case calls[] = {
      {R"({"id":1,"tool":"status"})", "ok"},
      {R"({"id":1,"tool":"status","extra":{"deep":[1]},"agent":{"name":"x","other":1}})", "ok"},
      {R"({"tool":"status"})", "missing field `id` at line 1 column 17"},
      {R"({"id":1})", "missing field `tool` at line 1 column 8"},
      {R"({"id":1,"tool":"a","tool":"b"})", "duplicate field `tool` at line 1 column 26"},
      {R"({"id":1,"tool":"a","agent":{"name":"x","name":"y"}})", "duplicate field `name` at line 1 column 41"},
      {R"({"id":-1,"tool":"a"})", "invalid value: integer `-1`, expected u64 at line 1 column 8"},
      {R"({"id":1,"tool":5})", "invalid type: integer `5`, expected a string at line 1 column 16"},
      {R"({"id":1,"tool":"a","agent":"x"})", R"(invalid type: string "x", expected struct AgentInfo at line 1 column 30)"},
      {R"([1])", "invalid length 2, expected struct Call with 6 elements at line 1 column 3"},
      {R"([1,{"name":"x"},"status"])", "ok"},
      {R"([1,["x","1"],"status",{},"fp"])", "ok"},
      {R"([1,null,"status"])", "invalid type: null, expected struct AgentInfo at line 1 column 7"},
      {R"([1,{},"status",{},"fp",true])", "ok"},
      {R"([1,{},"status",{},"fp",6])", "invalid type: integer `6`, expected a boolean at line 1 column 24"},
      {R"([1,{},"status",{},"fp",true,6])", "trailing characters at line 1 column 30"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"id\":1,\"tool\":\"a\"} x", "trailing characters at line 1 column 21"},
      {"{\"id\":1,\"tool\":\"a\"}\r\n", "ok"},
      {"{\"id\":1,\"tool\":\"\xff\"}", "invalid unicode code point at line 1 column 16"},
  };
  for (const auto& c : calls) {
    const std::string got = read_error<Call>(c.line);
    // Parser wording aside, what matters is the verdict and the member named.
    if (std::string(c.outcome) == "ok") {
      EXPECT_EQ(got, "ok") << c.line;
    } else {
      EXPECT_NE(got, "ok") << c.line;
      const std::string want(c.outcome);
      const std::string head = want.substr(0, want.find(" at line"));
      EXPECT_NE(got.find(head), std::string::npos) << c.line << " gave " << got;
    }
  }

  // These outcomes carry no position, so they are searched for whole. [7] fails with length 1
  // since ok, in second place, has no default.
  const Case replies[] = {
      {R"({"id":7,"ok":true})", "ok"},
      {R"({"ok":true})", "missing field `id`"},
      {R"({"id":7})", "missing field `ok`"},
      {R"({"id":7,"ok":true,"images":[{"mime":"image/png"}]})", "missing field `base64`"},
      {R"({"id":7,"ok":true,"images":[["image/png"]]})", "invalid length 1, expected struct Image with 2 elements"},
      {R"([7,true,"t",null,[["image/png","AA=="]]])", "ok"},
      {R"([7])", "invalid length 1, expected struct Reply with 6 elements"},
      {R"({"id":7,"ok":true,"progress":"waiting"})", "ok"},
      {R"({"id":7,"ok":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
  };
  for (const auto& c : replies) {
    const std::string got = read_error<Reply>(c.line);
    if (std::string(c.outcome) == "ok") {
      EXPECT_EQ(got, "ok") << c.line;
    } else {
      EXPECT_NE(got.find(c.outcome), std::string::npos) << c.line << " gave " << got;
    }
  }

  auto r = wire::parse_line<Reply>(R"({"id":7,"ok":true})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "");
  EXPECT_TRUE(r->data.is_null());
  EXPECT_TRUE(r->images.empty());

  auto c = wire::parse_line<Call>(R"({"id":1,"tool":"status","args":{"a":1,"a":2}})");
  ASSERT_TRUE(c);
  // Args is free-form JSON, so the rule against repeated members covers only the members of the
  // call and its agent.
  EXPECT_TRUE(c->args == json::parse(R"({"a":2})").value()) << "of a key given twice inside args the later wins";
  // Absent args read as null, which a tool has to tell from an empty object if the difference
  // matters to it.
  EXPECT_TRUE(wire::parse_line<Call>(R"({"id":1,"tool":"status"})")->args.is_null());
}

TEST(WireMessages, ReadErrorsAreInvalidData) {
  auto r = wire::parse_line<Call>("{");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);

  // The 200 brackets are never closed, yet the error names the depth: the limit is checked on the
  // way down, before the parser can reach the missing ends. This keeps a hostile or broken line
  // from using up the stack.
  std::string deep(200, '[');
  auto d = wire::parse_line<Call>("{\"id\":1,\"tool\":\"a\",\"args\":" + deep + "}");
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().to_string().find("recursion limit exceeded"), std::string::npos);
}

TEST(WireMessages, LineFraming) {
  // Several lines, a final one without its line feed, handed over in small
  // pieces that cut through lines.
  auto reader = memory_reader("{\"id\":1,\"ok\":true}\n{\"id\":2,\"ok\":false}\n{\"id\":3,\"ok\":true}", 5);
  for (std::uint64_t id : {1, 2, 3}) {
    // Pieces of 5 bytes cut each line several times, and one piece can hold the end of a line and
    // the start of the next. The reader has to keep those leftover bytes for the following call.
    auto m = wire::read_line_message<Reply>(reader, 100);
    ASSERT_TRUE(m) << m.error().to_string();
    ASSERT_TRUE(m->has_value());
    EXPECT_EQ((*m)->id, id);
  }
  auto end = wire::read_line_message<Reply>(reader, 100);
  // Success with no message inside: a caller can tell a peer that left between lines from a read
  // that failed.
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->has_value()) << "the end of the stream is no message";

  auto empty_line = memory_reader("\n");
  auto e = wire::read_line_message<Reply>(empty_line, 100);
  ASSERT_FALSE(e) << "an empty line is a parse failure, not a skipped line";
  EXPECT_EQ(e.error().kind(), ErrorKind::InvalidData);
}

TEST(WireMessages, LineLimitCountsTheLineFeed) {
  // 18 characters and the line feed. A limit of 19 takes it and 18 refuses it, while the same text
  // ended by the stream fits in 18.
  const std::string line = "{\"id\":1,\"ok\":true}\n";  // 19 bytes
  struct Case {
    std::string bytes;
    std::size_t limit;
    bool ok;
  };
  const Case cases[] = {
      {line, line.size(), true},
      {line, line.size() - 1, false},  // the line feed would be byte L + 1
      {"{\"id\":1,\"ok\":true}", 18, true},  // a last line without line feed that fits
      {std::string(5000, ' ') + line, 4000, false},  // no line feed within the limit
  };
  for (const auto& c : cases) {
    // Pieces of 7 bytes make the limit hold across reads and not just within one. The line of 5000
    // spaces is refused without its end ever being found.
    auto reader = memory_reader(c.bytes, 7);
    auto m = wire::read_line_message<Reply>(reader, c.limit);
    EXPECT_EQ(bool(m), c.ok) << c.limit;
    if (!c.ok) {
      EXPECT_EQ(m.error().to_string(), "message too long");
      EXPECT_EQ(m.error().kind(), ErrorKind::InvalidData);
    }
  }
}

TEST(WireMessages, ReplyOfExactlyTheReplyLimit) {
  // A reply line of exactly 64 MiB including its line feed is read; one byte
  // more is refused. (White space after the value keeps the parse cheap.)
  const std::string head = R"({"id":5,"ok":true,"text":"x"})";
  std::string line = head;
  // Fills up to one byte short of the limit, leaving room for the line feed added next.
  line.append(wire::kReplyLineLimit - head.size() - 1, ' ');
  line += '\n';
  ASSERT_EQ(line.size(), wire::kReplyLineLimit);
  {
    auto reader = memory_reader(line, 1 << 20);
    auto m = wire::read_line_message<Reply>(reader, wire::kReplyLineLimit);
    ASSERT_TRUE(m) << m.error().to_string();
    ASSERT_TRUE(m->has_value());
    EXPECT_EQ((*m)->text, "x");
  }
  // The old line feed becomes a space and a new one follows, so the line is now the limit plus one
  // byte.
  line.back() = ' ';
  line += '\n';
  // Moved in, since the line is no longer needed and a copy would cost another 64 MiB.
  auto reader = memory_reader(std::move(line), 1 << 20);
  auto m = wire::read_line_message<Reply>(reader, wire::kReplyLineLimit);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().to_string(), "message too long");
}

// Only a "busy" that asks to be tried again soon is tried again: a refusal
// that waits on a recording or an export, another code, or success is not.
TEST(WireMessages, BusyAnswersThatAskToBeTriedAgain) {
  struct Case {
    Reply reply;
    bool retry;
  };
  // Has the right code and the right words but ok is true, so it shows that success is looked at
  // before either.
  Reply ok_with_words;
  ok_with_words.ok = true;
  ok_with_words.text = "Palvoro is busy with 16 agent calls; try again";
  ok_with_words.data = {{"code", "busy"}};
  for (const Case& c : {
           // Three things have to hold: the reply is an error, its code is "busy" and its text
           // asks for another try, whether as "try again", "retry shortly" or "retry later". The
           // busy refusals without such words and the "not_found" with them each miss one.
           Case{Reply::error("busy", "Palvoro is busy with 16 agent calls; try again"), true},
           Case{Reply::error("busy", "Background work is at capacity; retry shortly."), true},
           Case{Reply::error("busy", "Too many pending agent requests; retry later."), true},
           Case{Reply::error("busy", "Palvoro is busy putting the open project away; try again in a moment."), true},
           Case{Reply::error("busy", "The person is dragging something in the editor; try again in a moment."), true},
           Case{Reply::error("busy", "A recording is already running (or being finished); stop it first."), false},
           Case{Reply::error("busy", "Too many running jobs."), false},
           Case{Reply::error("busy", "Too many agent sessions."), false},
           Case{Reply::error("not_found", "Nothing there; try again"), false},
           Case{ok_with_words, false},
       })
    EXPECT_EQ(wire::asks_to_retry(c.reply), c.retry) << c.reply.text;
}

TEST(WireMessages, CatalogDiffers) {
  const std::string own = "0123456789abcdef";
  // A new call has an empty catalog, which stands for a client that didn't say which one it knows.
  Call c;
  EXPECT_TRUE(Call::catalog_differs(c, own)) << "an empty catalog always differs";
  // Plain comparison would find two empty strings equal, so emptiness has to be tested on its own.
  EXPECT_TRUE(Call::catalog_differs(c, "")) << "even from an empty fingerprint";
  c.catalog = "0123456789ABCDEF";
  EXPECT_TRUE(Call::catalog_differs(c, own)) << "letter case counts";
  c.catalog = own;
  EXPECT_FALSE(Call::catalog_differs(c, own));
}

}  // namespace
}  // namespace palvoro

// The record-reading rules and messages, driven by a few real records of the
// style model: the camera background variant, a queued song, processing, a
// music record with lists and paths, and two enumerations.

#include <gtest/gtest.h>

#include "base/src/json/record.h"
#include "base/testing/testing.h"

namespace palvoro::json_test {

namespace json = palvoro::json;

// The order of the enumerators is part of what is read: this type is also read by position, so
// Still is 0 and Legacy is 4.
enum class LogoMotion { Still, Fade, Rise, GentleScale, Legacy };
PV_JSON(LogoMotion);
// The names stand in enumerator order, so that a name and an index lead to the same value: index 3
// and "gentleScale" both mean GentleScale. Without read_by_index a bare integer is refused, as it
// is for Speed; with it and five names, 4 reads as Legacy and 5 falls outside the range in the
// message.
constexpr auto kLogoMotion =
    json::enumeration<LogoMotion>("LogoMotion", {"still", "fade", "rise", "gentleScale", "legacy"}).read_by_index();
PV_JSON_IMPL(LogoMotion, kLogoMotion)

enum class Speed { Fast, High };
PV_JSON(Speed);
// "quick" is for reading only: it becomes Fast, which is written as "fast". As the aliases are not
// listed here, the unknown-name message offers `fast` or `high` and leaves "quick" out.
constexpr auto kSpeed = json::enumeration<Speed>("Speed", {"fast", "high"}).read_also("quick", Speed::Fast);
PV_JSON_IMPL(Speed, kSpeed)

// A move whose unknown-name message names its older spellings too.
enum class Move { Cut, Fade, SlideOver };
PV_JSON(Move);
// The order in which the aliases are added does not show in the message. "push" comes first here,
// yet "dissolve" is listed before it, because the message follows the values: Cut, then Fade with
// its alias, then SlideOver with its own.
constexpr auto kMove = json::enumeration<Move>("Move", {"cut", "fade", "slideOver"})
                           .read_also("push", Move::SlideOver)
                           .read_also("dissolve", Move::Fade)
                           .listing_aliases();
PV_JSON_IMPL(Move, kMove)

// A tagged variant whose body holds an enumeration, to see the unit rules of
// content taken in whole.
struct Moving {
  // There is no equality on this type, so a Step is judged by the message of its reading alone.
  Move move = Move::Cut;
};
struct Still {};
using Step = std::variant<Moving, Still>;
PV_JSON(Step);
// Alternatives are given in the order of the std::variant, Moving first and Still second. "still"
// has a record without fields, so its tag is its whole content.
constexpr auto kStep = json::tagged<Step>("Step", "type",
                                          json::alt("moving", json::record<Moving>("Step::Moving", json::req("move", &Moving::move))),
                                          json::alt("still", json::record<Still>("Step::Still")));
PV_JSON_IMPL(Step, kStep)

struct Processing {
  float improve_quality = 0.5f;
  // Compares the float with its own ==, so a record holding NaN is unequal even to itself. A round
  // trip of NaN therefore has to be checked through the value read back, not by comparing with the
  // record written.
  bool operator==(const Processing&) const = default;
};
PV_JSON(Processing);
constexpr auto kProcessing = json::record<Processing>("Processing", json::def("improveQuality", &Processing::improve_quality));
PV_JSON_IMPL(Processing, kProcessing)

struct QueuedSong {
  std::filesystem::path path;
  bool operator==(const QueuedSong&) const = default;
};
PV_JSON(QueuedSong);
constexpr auto kQueuedSong = json::record<QueuedSong>("QueuedSong", json::req("path", &QueuedSong::path));
PV_JSON_IMPL(QueuedSong, kQueuedSong)

struct Music {
  // Null is a proper value here, since the member is optional; in QueuedSong the same key holds a
  // plain path, and null is refused there.
  std::optional<std::filesystem::path> path;
  std::vector<QueuedSong> queue;
  double volume = 0.3;
  std::uint32_t fps = 30;
  Speed speed = Speed::High;
  std::optional<std::string> label;
  bool operator==(const Music&) const = default;
};
PV_JSON(Music);
// The order of the fields is both the order of writing and the meaning of the positions in the
// array form, so moving one changes both. A def field absent from the input keeps its member
// initializer, which is why `{}` reads as Music{}. An opt field may be absent from an object, but
// has no default to stand in for a missing array element. skip_if_none leaves an empty label out
// of what is written.
constexpr auto kMusic = json::record<Music>("Music",                          //
                                            json::def("path", &Music::path),   //
                                            json::def("queue", &Music::queue),  //
                                            json::def("volume", &Music::volume),
                                            json::def("fps", &Music::fps),      //
                                            json::def("speed", &Music::speed),  //
                                            json::opt("label", &Music::label).skip_if_none());
PV_JSON_IMPL(Music, kMusic)

struct Strict {
  std::uint8_t a = 0;
  std::int16_t b = 0;
  bool operator==(const Strict&) const = default;
};
PV_JSON(Strict);
// "bee" is a second key for the same field, not a field of its own: alone it fills `b`, and beside
// `b` it is a repeat, reported under the main name. The unknown-field message lists only `a` and
// `b`.
constexpr auto kStrict =
    json::record<Strict>("Strict", json::req("a", &Strict::a), json::def("b", &Strict::b).also("bee")).refuse_unknown();
PV_JSON_IMPL(Strict, kStrict)

// Leaf kinds that records of every module hold: a flag, a name, a point.
struct Leaf {
  bool on = false;
  std::string name;
  std::array<float, 2> at{};
  bool operator==(const Leaf&) const = default;
};
PV_JSON(Leaf);
// The three fields have defaults, so a case can give just the one key it is about and leave the
// others out.
constexpr auto kLeaf =
    json::record<Leaf>("Leaf", json::def("on", &Leaf::on), json::def("name", &Leaf::name), json::def("at", &Leaf::at));
PV_JSON_IMPL(Leaf, kLeaf)

struct Original {
  bool operator==(const Original&) const = default;
};
struct Blur {
  float amount = 0;
  bool operator==(const Blur&) const = default;
};
struct Solid {
  std::array<float, 4> color{};
  bool operator==(const Solid&) const = default;
};
struct Image {
  std::filesystem::path path;
  bool operator==(const Image&) const = default;
};
using CameraBackground = std::variant<Original, Blur, Blur, Solid, Image>;
PV_JSON(CameraBackground);
// Each alternative is paired with the std::variant by position. Blur stands there twice, so its
// type cannot tell "blur" (index 1) from "dim" (index 2); only the index can. std::get<Blur> or
// building the variant from a bare Blur would not even compile. A new alternative has to go at the
// same place in both lists.
constexpr auto kCameraBackground = json::tagged<CameraBackground>(
    "CameraBackground", "type",                                                        //
    json::alt("original", json::record<Original>("CameraBackground::Original")),       //
    json::alt("blur", json::record<Blur>("CameraBackground::Blur", json::req("amount", &Blur::amount))),
    json::alt("dim", json::record<Blur>("CameraBackground::Dim", json::req("amount", &Blur::amount))),
    json::alt("solid", json::record<Solid>("CameraBackground::Solid", json::req("color", &Solid::color))),
    json::alt("image", json::record<Image>("CameraBackground::Image", json::req("path", &Image::path))));
PV_JSON_IMPL(CameraBackground, kCameraBackground)

template <class T>
std::string value_error(const std::string& text) {
  // Parsing and reading are two steps here. The reader sees a finished value with no text behind
  // it, so its messages have no line or column. A case that is not even JSON gets its own prefix,
  // so that a slip in a test's text is not taken for a message of the reader.
  auto v = json::parse(text);
  if (!v) return "not JSON: " + v.error().to_string();
  return test::ok_or_error(json::from_value<T>(std::move(*v)));
}

// Reads straight from the text, the other way in. Unlike value_error it meets the keys in written
// order and can still see a repeated one, and it puts a position after most messages. The same
// input may thus give different messages through the two.
template <class T>
std::string text_error(const std::string& text) {
  return test::ok_or_error(json::from_text<T>(text));
}

// Where a message cannot be given in full, a null one marks a refusal that is checked by its
// parts; see the float test.
struct Case {
  const char* json;
  const char* message;  // "ok" when the value is accepted
};

TEST(JsonRecord, RecordFormsAndFieldKinds) {
  // A short array fails at the first position whose field has no default, and the length named is
  // that position. For `[]` the first five fields of Music fall back on their defaults and `label`
  // at index 5 does not, hence "invalid length 5" for an empty array. One element too many is
  // reported with the full length instead, 7 for seven elements.
  const Case cases[] = {
      {R"({})", "ok"},
      // In the positional form an optional field without a default is required.
      {R"([])", "invalid length 5, expected struct Music with 6 elements"},
      {R"({"Volume": "loud", "extra": {"deep": [1, 2]}})", "ok"},  // unknown keys, even case-different, are skipped
      {R"("music")", R"(invalid type: string "music", expected struct Music)"},
      {R"(3)", "invalid type: integer `3`, expected struct Music"},
      {R"(null)", "invalid type: null, expected struct Music"},
      {R"(true)", "invalid type: boolean `true`, expected struct Music"},
      {R"({"fps": 30.0})", "invalid type: floating point `30.0`, expected u32"},
      {R"({"fps": 5.5})", "invalid type: floating point `5.5`, expected u32"},
      {R"({"fps": -1})", "invalid value: integer `-1`, expected u32"},
      {R"({"fps": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"fps": 4294967295})", "ok"},
      {R"({"fps": "30"})", R"(invalid type: string "30", expected u32)"},
      {R"({"volume": 1})", "ok"},
      {R"({"volume": "1"})", R"(invalid type: string "1", expected f64)"},
      {R"({"volume": null})", "invalid type: null, expected f64"},
      {R"({"path": null})", "ok"},
      {R"({"path": 5})", "invalid type: integer `5`, expected path string"},
      {R"({"queue": {}})", "invalid type: map, expected a sequence"},
      {R"({"queue": [{}]})", "missing field `path`"},
      {R"({"queue": [[]]})", "invalid length 0, expected struct QueuedSong with 1 element"},
      {R"({"queue": [["a", "b"]]})", "invalid length 2, expected fewer elements in array"},
      {R"({"queue": [["a"]]})", "ok"},
      {R"({"queue": [{"path": null}]})", "invalid type: null, expected path string"},
      // Two wrong keys: the one that sorts first by bytes is reported.
      {R"({"volume": "x", "fps": "y"})", R"(invalid type: string "y", expected u32)"},
      {R"({"Zeta": 1, "fps": "y", "alpha": 2})", R"(invalid type: string "y", expected u32)"},
      {R"([null, [], 1, 2, "fast", null, 7])", "invalid length 7, expected fewer elements in array"},
      {R"([null, [], 1, 2, "fast"])", "invalid length 5, expected struct Music with 6 elements"},
      {R"([null, [], 1, 2, "fast", null])", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Music>(c.json), c.message) << c.json;
}

TEST(JsonRecord, LeafKinds) {
  // A default answers for an absent key only, so `{}` would pass while null is refused for the
  // flag, the name and the point. The point needs exactly two numbers: too few are reported by the
  // count found (0 or 1), too many by the full length (3). A whole number such as -1 is accepted
  // for a float.
  const Case cases[] = {
      {R"({"on": true, "name": "a", "at": [0.5, -1]})", "ok"},
      {R"({"on": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"on": "yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"on": null})", "invalid type: null, expected a boolean"},
      {R"({"name": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"at": []})", "invalid length 0, expected an array of length 2"},
      {R"({"at": [0.5]})", "invalid length 1, expected an array of length 2"},
      {R"({"at": [0, 0, 0]})", "invalid length 3, expected fewer elements in array"},
      {R"({"at": {"x": 0, "y": 0}})", "invalid type: map, expected an array of length 2"},
      {R"({"at": "top"})", R"(invalid type: string "top", expected an array of length 2)"},
      {R"({"at": null})", "invalid type: null, expected an array of length 2"},
      {R"({"at": ["0.5", 0]})", R"(invalid type: string "0.5", expected f32)"},
      {R"({"at": [true, 0]})", "invalid type: boolean `true`, expected f32"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Leaf>(c.json), c.message) << c.json;
}

// A float field holds only what a 32-bit float can: a number that would round
// to infinity is refused with its value, as an integer too large for its field
// is, so that what reads also writes back and reads again to the same record.
TEST(JsonRecord, FloatFieldsRefuseNumbersBeyondTheirRange) {
  // The value as the message writes every float: all its digits.
  const std::string big = "999999999999999939709166371603178586112.0";
  // The largest float is about 3.40282347e38, and the next step up would be 2^128. The midpoint
  // between them, 3.4028235677973366e38, is a tie that rounds to the even side, which is infinity,
  // so it is refused; the double just below it rounds down to the largest float. 3.4028235e38 lies
  // a little above that float and well below the midpoint, so it is accepted too.
  const Case cases[] = {
      {R"({"at": [1e39, 0]})", nullptr},
      {R"({"at": [0, -1e39]})", nullptr},
      {R"({"at": [3.4028235e38, -3.4028235e38]})", "ok"},  // the largest float, as it is written
      {R"({"at": [3.4028235677973366e38, 0]})", nullptr},   // the first number that rounds to infinity
      {R"({"at": [3.4028235677973362e38, 0]})", "ok"},      // just below: the largest float
      {R"({"at": [1e-50, 0]})", "ok"},                      // underflow is zero, not an error
  };
  for (const auto& c : cases) {
    // Both ways of reading must agree on what is refused, but the text one adds a position at the
    // end. The message is therefore checked by its beginning and its `expected f32` part, not as a
    // whole.
    for (const std::string& got : {value_error<Leaf>(c.json), text_error<Leaf>(c.json)}) {
      if (c.message) {
        EXPECT_EQ(got, c.message) << c.json;
      } else {
        // rfind with 0 as its last place can match only at the start of the string, so this asks
        // for a prefix.
        EXPECT_EQ(got.rfind("invalid value: floating point `", 0), 0u) << c.json << " -> " << got;
        EXPECT_NE(got.find("`, expected f32"), std::string::npos) << c.json << " -> " << got;
      }
    }
  }
  // 1e39 has no exact double; the digits are those of the nearest one, a little below it.
  EXPECT_EQ(value_error<Leaf>(R"({"at": [1e39, 0]})"), "invalid value: floating point `" + big + "`, expected f32");

  // Both numbers change on the first reading, to the largest float and to zero. From then on
  // nothing may change: what is written from this record has to read back as an equal one.
  auto first = json::from_text<Leaf>(R"({"at": [3.4028235e38, 1e-50]})");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at[0], std::numeric_limits<float>::max());
  auto again = json::from_text<Leaf>(json::to_pretty(*first));
  ASSERT_TRUE(again) << json::to_pretty(*first);
  EXPECT_EQ(*again, *first);
}

TEST(JsonRecord, ReadValuesLandInFields) {
  // The forms are mixed on purpose: one queued song is an object and the other an array, the
  // volume is a whole number for a double, and the speed is an object whose one key is the name.
  // They must end up as the same kind of value as their plain forms.
  auto m = json::from_value<Music>(*json::parse(R"({"path": "a.mp3", "queue": [{"path": "b.mp3"}, ["c.mp3"]],
      "volume": 1, "fps": 60, "speed": {"fast": null}, "label": "x"})"));
  PV_ASSERT_OK(m);
  EXPECT_EQ(m->path, std::filesystem::path("a.mp3"));
  ASSERT_EQ(m->queue.size(), 2u);
  EXPECT_EQ(m->queue[1].path, std::filesystem::path("c.mp3"));
  EXPECT_EQ(m->volume, 1.0);
  EXPECT_EQ(m->fps, 60u);
  EXPECT_EQ(m->speed, Speed::Fast);
  EXPECT_EQ(m->label, "x");

  // This holds the defaults to the member initializers of Music, such as 30 for `fps` and High for
  // `speed`, with no second list of them here.
  auto defaults = json::from_value<Music>(*json::parse("{}"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ(*defaults, Music{});
}

TEST(JsonRecord, RequiredKeysAndTheirOrder) {
  // `[1]` is enough because only `a` is required and `b` has a default; `[]` fails at position 0.
  // The integer cases sit at the edges of the field types: 256 is one above the largest u8, and
  // -32768 is the smallest i16, so -32769 is refused.
  const Case cases[] = {
      {R"({})", "missing field `a`"},
      {R"([])", "invalid length 0, expected struct Strict with 2 elements"},
      {R"([1])", "ok"},
      {R"([1, 2, 3])", "invalid length 3, expected fewer elements in array"},
      {R"({"a": 1, "c": 2})", "unknown field `c`, expected `a` or `b`"},
      {R"({"a": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"a": 1, "b": -32769})", "invalid value: integer `-32769`, expected i16"},
      {R"({"a": 1, "b": -32768})", "ok"},
      {R"({"a": 1, "b": 1, "bee": 2})", "duplicate field `b`"},
      {R"({"a": 1, "bee": 2})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<Strict>(c.json), c.message) << c.json;
}

TEST(JsonRecord, Enumerations) {
  // The object form has exactly one key, the name, with null as its value. An empty object and one
  // with two keys fail the same way, before any name is looked at. An integer is a wrong type
  // here, because Speed is not read by index.
  const Case speed[] = {
      {R"("fast")", "ok"},
      {R"("quick")", "ok"},  // read alias
      {R"({"high": null})", "ok"},
      {R"("slow")", "unknown variant `slow`, expected `fast` or `high`"},
      {R"("Fast")", "unknown variant `Fast`, expected `fast` or `high`"},
      {R"({"high": 1})", "invalid type: integer `1`, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"fast": null, "high": null})", "invalid value: map, expected map with a single key"},
      {R"(5)", "invalid type: integer `5`, expected string or map"},
      {R"(["fast"])", "invalid type: sequence, expected string or map"},
  };
  for (const auto& c : speed) EXPECT_EQ(value_error<Speed>(c.json), c.message) << c.json;

  const Case motion[] = {
      {R"("gentleScale")", "ok"},
      {R"(4)", "ok"},
      {R"(5)", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"("bounce")", "unknown variant `bounce`, expected one of `still`, `fade`, `rise`, `gentleScale`, `legacy`"},
  };
  for (const auto& c : motion) EXPECT_EQ(value_error<LogoMotion>(c.json), c.message) << c.json;
  // "ok" in the table shows only that 4 is accepted; this shows which value it becomes.
  EXPECT_EQ(*json::from_value<LogoMotion>(json::Value(4)), LogoMotion::Legacy);
  EXPECT_EQ(*json::from_value<Speed>(json::Value("quick")), Speed::Fast);
  EXPECT_EQ(json::dump_compact(json::to_ordered(Speed::Fast)), R"("fast")");

  // Listing the aliases: value by value, each value's names in byte order.
  EXPECT_EQ(value_error<Move>(R"("wipe")"),
            "unknown variant `wipe`, expected one of `cut`, `dissolve`, `fade`, `push`, `slideOver`");
  EXPECT_EQ(*json::from_value<Move>(json::Value("dissolve")), Move::Fade);
  // SlideOver also reads as "push", but an alias is never the name written.
  EXPECT_EQ(json::dump_compact(json::to_ordered(Move::SlideOver)), R"("slideOver")");
}

TEST(JsonRecord, ContentTakenInWholeAcceptsAnEmptyObjectAsTheUnit) {
  // Inside a tagged variant's body (taken in whole) `{}` is a unit as well as null.
  const Case cases[] = {
      {R"({"type": "moving", "move": {"fade": null}})", "ok"},
      {R"({"type": "moving", "move": {"fade": {}}})", "ok"},
      {R"({"type": "moving", "move": {"fade": {"a": 1}}})", "invalid type: map, expected unit"},
      {R"({"type": "moving", "move": {"fade": 1}})", "invalid type: integer `1`, expected unit"},
  };
  // One message can serve both ways of reading, although text mode normally adds a position: the
  // faults lie inside the variant's body, which has lost its place in the text by the time it is
  // read.
  for (const auto& c : cases) {
    EXPECT_EQ(value_error<Step>(c.json), c.message) << c.json;
    EXPECT_EQ(text_error<Step>(c.json), c.message) << c.json;
  }
  // Read on its own, an enumeration takes only null.
  EXPECT_EQ(value_error<Move>(R"({"fade": {}})"), "invalid type: map, expected unit");
}

TEST(JsonRecord, TaggedVariants) {
  // In the array form the tag is the first element and is not counted in the lengths: `["blur"]`
  // has length 0 and `["blur", 12, 3]` has length 2. Unknown keys are skipped in the object form,
  // so an "original" with an amount is accepted, while `["original", 1]` has one element too many.
  // Too many elements read "expected 4 elements in sequence" here, not "fewer elements in array"
  // as in a record read on its own, since the body was taken in whole first.
  const Case cases[] = {
      {R"({"type": "original"})", "ok"},
      {R"(["original"])", "ok"},
      {R"({"type": "original", "amount": 3})", "ok"},
      {R"({"type": "blur", "amount": 12})", "ok"},
      {R"(["blur", 12])", "ok"},
      {R"({"type": "blur"})", "missing field `amount`"},
      {R"(["blur"])", "invalid length 0, expected struct variant CameraBackground::Blur with 1 element"},
      {R"(["blur", 12, 3])", "invalid length 2, expected 1 element in sequence"},
      {R"(["original", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"type": "dim", "amount": 0.5, "color": [1, 0, 0, 1]})", "ok"},
      {R"({"type": "solid", "color": [0.1, 0.2, 0.3]})", "invalid length 3, expected an array of length 4"},
      {R"({"type": "solid", "color": [1, 2, 3, 4, 5]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"type": "solid", "color": "#fff"})", R"(invalid type: string "#fff", expected an array of length 4)"},
      {R"({"type": "image", "path": 5})", "invalid type: integer `5`, expected path string"},
      {R"({"type": "Blur", "amount": 1})",
       "unknown variant `Blur`, expected one of `original`, `blur`, `dim`, `solid`, `image`"},
      {R"({"amount": 1})", "missing field `type`"},
      {R"([])", "missing field `type`"},
      {R"({"type": 1})", "invalid type: integer `1`, expected variant identifier"},
      {R"("blur")", R"(invalid type: string "blur", expected internally tagged enum CameraBackground)"},
      {R"(null)", "invalid type: null, expected internally tagged enum CameraBackground"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error<CameraBackground>(c.json), c.message) << c.json;

  auto dim = json::from_value<CameraBackground>(*json::parse(R"({"type": "dim", "amount": 0.5})"));
  ASSERT_TRUE(dim);
  EXPECT_EQ(dim->index(), 2u);  // dim, not blur, though both hold the same body
  // The tag is written first and the body's fields follow in the same object, not nested under a
  // key of their own.
  EXPECT_EQ(json::dump_compact(json::to_ordered(*dim)), R"({"type":"dim","amount":0.5})");
}

TEST(JsonRecord, TextModeAddsPositionsAndRefusesRepeats) {
  const Case cases[] = {
      {R"({"a": 1, "a": 2})", "duplicate field `a` at line 1 column 12"},
      {"{\n  \"a\": \"x\"\n}", R"(invalid type: string "x", expected u8 at line 2 column 10)"},
      {R"({"b": 1})", "missing field `a` at line 1 column 8"},
      {R"([1, 2, 3])", "trailing characters at line 1 column 8"},
      {R"({"a": 1} x)", "trailing characters at line 1 column 10"},
      {R"({"a": 1,})", "trailing comma at line 1 column 9"},
      {R"({"a": 1)", "EOF while parsing an object at line 1 column 7"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<Strict>(c.json), c.message) << c.json;

  // Enumerations written as neither a string nor an object are a syntax error in text.
  EXPECT_EQ(text_error<Speed>("5"), "expected value at line 1 column 1");
  EXPECT_EQ(text_error<Speed>(R"("slow")"), "unknown variant `slow`, expected `fast` or `high` at line 1 column 6");
  // Keys are visited in written order, so the first bad key in the text is reported.
  EXPECT_EQ(text_error<Music>(R"({"volume": "x", "fps": "y"})"), R"(invalid type: string "x", expected f64 at line 1 column 14)");
  // A variant's body is read after the object was taken in: no position there, but the tag has one.
  EXPECT_EQ(text_error<CameraBackground>(R"({"type": "blur"})"), "missing field `amount`");
  // The 24 characters are exactly the part up to the closing backquote of `blurry`. The list of
  // known names comes between it and the position, which the next check looks for on its own.
  EXPECT_EQ(text_error<CameraBackground>(R"({"type": "blurry"})").substr(0, 24), "unknown variant `blurry`");
  EXPECT_NE(text_error<CameraBackground>(R"({"type": "blurry"})").find(" at line 1 column 17"), std::string::npos);
  // The repeat is refused at the second key, which ends at column 23, before "dim" is read;
  // neither tag wins.
  EXPECT_EQ(text_error<CameraBackground>(R"({"type": "blur", "type": "dim", "amount": 1})"),
            "duplicate field `type` at line 1 column 23");
}

TEST(JsonRecord, WritingKeepsDeclarationOrderAndShortestFloats) {
  Music m;
  m.path = "a.mp3";
  m.queue = {QueuedSong{"b.mp3"}};
  // The sum is not the double nearest 0.3, so it needs all 17 digits to read back as the same
  // value; the text must not be rounded to 0.3. The label is still empty here and so is missing
  // from the text.
  m.volume = 0.1 + 0.2;
  EXPECT_EQ(json::dump_compact(json::to_ordered(m)),
            R"({"path":"a.mp3","queue":[{"path":"b.mp3"}],"volume":0.30000000000000004,"fps":30,"speed":"high"})");
  m.label = "x";
  auto back = json::from_text<Music>(json::to_pretty(m));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);

  // Written straight to text, the float has the fewest digits that lead back to it, 0.07. Put into
  // a value first, it is widened to a double, and the double's own digits show.
  Processing p{0.07f};
  EXPECT_EQ(json::to_compact(p), R"({"improveQuality":0.07})");
  EXPECT_EQ(json::dump_compact(json::to_value(p)), R"({"improveQuality":0.07000000029802322})");
  // The `.0` stays, so a whole float is still a float in the text. An integer field would refuse
  // it, as `fps` refuses 30.0.
  Processing whole{22.0f};
  EXPECT_EQ(json::to_compact(whole), R"({"improveQuality":22.0})");
  EXPECT_EQ(*json::from_value<Processing>(json::to_value(p)), p);  // widened floats read back exactly

  EXPECT_EQ(json::to_pretty(QueuedSong{"x"}), "{\n  \"path\": \"x\"\n}");
}

TEST(JsonRecord, NonFiniteFloatsNeverMakeUnreadableFiles) {
  Music m;
  m.volume = std::nan("");
  auto text = json::to_pretty(m);
  auto back = json::from_text<Music>(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(back->volume, 0.0);
  // Only that the text can be read again is checked here, not which number stands for infinity.
  m.volume = INFINITY;
  EXPECT_TRUE(json::from_text<Music>(json::to_pretty(m)));
  // So does the in-memory value: never null, which the reader would refuse.
  Processing p{NAN};
  EXPECT_EQ(json::dump_compact(json::to_value(p)), R"({"improveQuality":0.0})");
  EXPECT_EQ(*json::from_value<Processing>(json::to_value(p)), Processing{0.0f});
  // Minus infinity becomes the lowest finite float, not zero as NaN does. Widened to a double it
  // is still within the range of a float field, so the reader accepts it.
  p.improve_quality = -INFINITY;
  EXPECT_EQ(json::from_value<Processing>(json::to_value(p))->improve_quality, -std::numeric_limits<float>::max());
}

TEST(JsonRecord, EqualityComparesEveryFieldAndNaNNeverEquals) {
  Music a, b;
  EXPECT_EQ(a, b);
  b.queue.push_back({"x"});
  EXPECT_NE(a, b);
  Processing n{NAN};
  EXPECT_FALSE(n == n);
  // Equality goes by value and not by bits: the two zeros differ in their sign bit and are equal
  // all the same.
  EXPECT_EQ(Processing{0.0f}, Processing{-0.0f});
}

}  // namespace palvoro::json_test

/*
 * Turns small HTML fragments into text lines with html_to_lines and compares the whole vector, one
 * table row per rule. Bullets, dashes and curly quotes are written as UTF-8 bytes in the expected
 * lines.
 */
#include "updater/src/notes/notes.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::updater::notes {
namespace {

struct Case {
  const char* name;
  std::string html;
  // The expected lines in order; an empty vector means that no line comes out at all, not one
  // empty line.
  std::vector<std::string> lines;
};

TEST(ReleaseNotes, HtmlToLines) {
  // Entities are decoded once, so &amp;lt; ends as the text &lt; and not as a bracket. The
  // surrogate &#xD800; and unknown names stay as typed, while a plus before the digits is
  // accepted: &#x+41; and &#+65; both give A.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"paragraph and list",
       "<p>Faster exports.</p><ul><li>Captions  fixed</li><li>New <b>looks</b></li></ul>",
       {"Faster exports.", "\xE2\x80\xA2 Captions fixed", "\xE2\x80\xA2 New looks"}},
      {"empty list item", "<ul><li></li><li>  </li></ul>", {}},
      {"skipped elements", "<head><title>T</title></head><style>p{}</style><script>x()</script>Body", {"Body"}},
      {"unclosed title hides the rest", "Before<title>hidden<p>still hidden", {"Before"}},
      {"unterminated comment", "Keep<!-- dropped <p>all of it", {"Keep"}},
      {"unterminated tag", "Text <b oops", {"Text <b oops"}},
      {"single-pass entities", "&amp;lt; &#8212;&mdash; &#xD800; &bogus; &#x+41;", {"&lt; \xE2\x80\x94\xE2\x80\x94 &#xD800; &bogus; A"}},
      {"entity out of reach", "&verylongname; &#+65;", {"&verylongname; A"}},
      {"white space folded", "  a \t\n b  <br>   c", {"a b", "c"}},
      {"nbsp is a space", "x&nbsp;&nbsp;y", {"x y"}},
      {"case-insensitive tags", "one<P>two<BR/>three<B>four</B>", {"one", "two", "threefour"}},
      {"closing li ends the line", "<li>a</li>b", {"\xE2\x80\xA2 a", "b"}},
      {"curly quotes", "&ldquo;Hi&rdquo; &lsquo;x&rsquo; &hellip; &ndash;",
       {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x98x\xE2\x80\x99 \xE2\x80\xA6 \xE2\x80\x93"}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(html_to_lines(c.html), c.lines) << c.name; });
}

}  // namespace
}  // namespace palvoro::updater::notes

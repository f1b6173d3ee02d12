/*
 * Builds demo pages in memory and checks the HTML and Markdown written from them by searching the
 * text, without a browser. Most tests start from page_of and step, change a few fields, call
 * page::write_html and look for exact fragments that must or must not occur. The same page type
 * feeds guide::markdown, which has its own escaping rules. The remaining tests call the small
 * formatting functions directly.
 */
#include "project/src/interactive_demo/page.h"

#include <gtest/gtest.h>

#include "project/src/launch/guide.h"

namespace palvoro {
namespace {

bool has(const std::string& html, const std::string& part) { return html.find(part) != std::string::npos; }

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t count(const std::string& html, const std::string& part) {
  std::size_t n = 0;
  for (auto pos = html.find(part); pos != std::string::npos; pos = html.find(part, pos + 1)) ++n;
  return n;
}

// The defaults put the hotspot in the middle of the 1280 by 720 page that page_of makes. With hold
// equal to t no separate hold time is written.
PageStep step(std::string caption, double x = 640, double t = 1) {
  PageStep s;
  s.caption = std::move(caption);
  s.picture = "images/step.png";
  s.picture_file = "images/step-01.png";
  s.x = x;
  s.y = 360;
  s.radius = 32;
  s.t = t;
  s.hold = t;
  return s;
}

DemoPage page_of(std::vector<PageStep> steps) {
  DemoPage p;
  p.title = "Tour";
  p.width = 1280;
  p.height = 720;
  p.steps = std::move(steps);
  return p;
}

TEST(DemoPage, EmptyPage) {
  std::string html = page::write_html(page_of({}));
  EXPECT_TRUE(html.starts_with("<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"));
  EXPECT_TRUE(has(html, "aria-valuemax=\"0\""));
  EXPECT_TRUE(has(html, "<p class=\"cd-meta\">0 steps</p>"));
  // The fragments include the quotes of the attribute, so a bare class name in a style rule or a
  // script does not count as a match.
  EXPECT_FALSE(has(html, "class=\"cd-shot\""));
  EXPECT_FALSE(has(html, "<video"));
  EXPECT_FALSE(has(html, "class=\"cd-tools\""));
  EXPECT_FALSE(has(html, "cd-big cd-watch\""));
  EXPECT_TRUE(has(html, "That\u2019s the whole tour"));
  EXPECT_TRUE(has(html, "0 steps, start to finish. Watch again any time."));
}

TEST(DemoPage, Steps) {
  // A hold is written only if it lies far enough after t. The 0.04 s here are ignored, while the
  // 0.051 s of the step at the end of this test produce a data-hold.
  PageStep held = step("Open", 640, 2.5);
  held.hold = 2.54;
  PageStep slide = step("A slide", 0, 3);
  slide.slide = true;
  std::string html = page::write_html(page_of({held, step("Save", 0, 4), slide, step("Done", 1280, 12)}));
  EXPECT_EQ(count(html, "loading=\"lazy\""), 2u);
  EXPECT_TRUE(has(html, "data-t=\"2.5\" hidden"));  // hold 0.04 s after t: no data-hold
  // 640 of 1280 and 360 of 720 are both 50%. The diameter is a share of the width: 2 * 32 / 1280 =
  // 5%.
  EXPECT_TRUE(has(html, "data-x=\"50\" data-y=\"50\" style=\"--x:50%;--y:50%;--d:5%\""));
  EXPECT_TRUE(has(html, "class=\"cd-step cd-wait\""));
  // Four steps but three hotspots, since the slide has none.
  EXPECT_EQ(count(html, "class=\"cd-hotspot\""), 3u);
  EXPECT_TRUE(has(html, "aria-label=\"Step 1 of 4: Open. Next\""));
  EXPECT_TRUE(has(html, ">Continue<svg"));
  // The last step's label ends in "Finish" where the others say "Next".
  EXPECT_TRUE(has(html, "aria-label=\"Step 4 of 4: Done. Finish\""));
  EXPECT_TRUE(has(html, "data-x=\"100\""));

  PageStep late = step("Later", 640, 2);
  late.hold = 2.051;
  EXPECT_TRUE(has(page::write_html(page_of({late})), "data-t=\"2\" data-hold=\"2.051\" hidden"));
}

// The heading keeps a hyphen-joined word (a date, a product's name) on one
// line; each such word is escaped like the rest of the title.
TEST(DemoPage, TheHeadingKeepsHyphenatedWordsWhole) {
  DemoPage p = page_of({step("Open")});
  // The doubled and outer spaces are deliberate: the heading collapses them, whereas the title
  // element is only trimmed and keeps the double spaces inside.
  p.title = "  Launch  2027-01-01 <x-y>  of walk-through ";
  const std::string html = page::write_html(p);
  EXPECT_TRUE(has(html, "<h1>Launch <span class=\"cd-word\">2027-01-01</span> <span class=\"cd-word\">&lt;x-y&gt;</span> "
                        "of <span class=\"cd-word\">walk-through</span></h1>"))
      << html.substr(html.find("<h1>"), 200);
  EXPECT_TRUE(has(html, "<title>Launch  2027-01-01 &lt;x-y&gt;  of walk-through</title>"));
  // The span alone does nothing; this rule is what keeps the word on one line, and its max-width
  // stops a very long word from growing wider than the heading.
  EXPECT_TRUE(has(std::string(page::style_sheet()), ".cd-word{display:inline-block;max-width:100%}"));
}

TEST(DemoPage, PersonTextIsEscapedEverywhere) {
  DemoPage p = page_of({step("<img src=x onerror=alert(1)>")});
  p.title = "  <b>\"Bob's\" & co</b>  ";
  p.subtitle = "<script>alert(2)</script>";
  p.outro_text = "bye</p><p>";
  p.movie = "movie\".mp4";
  std::string html = page::write_html(p);
  // The title once trimmed and escaped, including both kinds of quote, because it also goes into
  // attribute values.
  const std::string t = "&lt;b&gt;&quot;Bob&#39;s&quot; &amp; co&lt;/b&gt;";
  EXPECT_TRUE(has(html, "<title>" + t + "</title>"));
  // The closing ">" tells this label from the video's, which continues with ", as a video".
  EXPECT_TRUE(has(html, "aria-label=\"" + t + "\">"));
  EXPECT_TRUE(has(html, "<h1>" + t + "</h1>"));
  EXPECT_TRUE(has(html, "aria-label=\"" + t + ", as a video\""));
  // A double quote in the file name would otherwise end the src attribute early.
  EXPECT_TRUE(has(html, "src=\"movie&quot;.mp4\""));
  EXPECT_FALSE(has(html, "<img src=x"));
  EXPECT_FALSE(has(html, "<b>"));
  EXPECT_EQ(count(html, "<script>"), 1u);  // the page's own
  EXPECT_TRUE(has(html, "<p>bye&lt;/p&gt;&lt;p&gt;</p>"));
}

TEST(DemoPage, CallToActionOnlyWithASafeLink) {
  DemoPage p = page_of({step("Go")});
  std::string plain = page::write_html(p);
  EXPECT_FALSE(has(plain, "cd-big cd-cta\""));
  // With no link to offer, the restart button takes the primary look. Once a link is there,
  // restart steps back to the ghost style.
  EXPECT_TRUE(has(plain, "class=\"cd-btn cd-primary cd-big cd-restart\""));

  p.cta = CallToAction{" Try it ", "https://example.com/?a=1&b=\"2\""};
  std::string html = page::write_html(p);
  EXPECT_FALSE(has(html, "cd-big cd-cta\""));  // quotes are refused in links
  // The same address without the quotes is accepted. Its "&" must appear as "&amp;" inside the
  // attribute, and the label loses its outer spaces.
  p.cta = CallToAction{" Try it ", "https://example.com/?a=1&b=2"};
  html = page::write_html(p);
  EXPECT_TRUE(has(html, "<a class=\"cd-btn cd-primary cd-big cd-cta\" href=\"https://example.com/?a=1&amp;b=2\" target=\"_blank\" rel=\"noopener noreferrer\">Try it"));
  EXPECT_TRUE(has(html, "class=\"cd-btn cd-ghost cd-big cd-restart\""));

  // Refused addresses in several forms: script and data schemes in either letter case or after a
  // space, an address without a scheme that starts with slashes, and a local file. The page must
  // then hold no href at all, not merely an emptied one.
  for (std::string bad : {"javascript:alert(1)", "JAVASCRIPT:alert(1)", " javascript:alert(1)//x.com",
                          "data:text/html;base64,PHNjcmlwdD4=", "vbscript:x", "//evil.com", "file:///etc/passwd"}) {
    p.cta = CallToAction{"Try", bad};
    std::string out = page::write_html(p);
    EXPECT_FALSE(has(out, "cd-big cd-cta\"")) << bad;
    EXPECT_FALSE(has(out, "href=\"")) << bad;
    EXPECT_TRUE(has(out, "cd-primary cd-big cd-restart")) << bad;
  }
}

TEST(DemoPage, MovieMusicAndFeel) {
  DemoPage p = page_of({step("Go")});
  p.movie = "demo.mp4";
  p.music = "music.m4a";
  // Out of range on purpose; the page must limit it to 1.
  p.duck = 1.7;
  p.feel = DemoFeel::Lively;
  std::string html = page::write_html(p);
  EXPECT_TRUE(has(html, "<main id=\"cd\" class=\"cd cd-moving cd-feel-lively\""));
  EXPECT_TRUE(has(html, "data-duck=\"1\""));
  EXPECT_TRUE(has(html, "cd-icon cd-sound\""));
  EXPECT_TRUE(has(html, "cd-big cd-watch\""));
  p.music.reset();
  p.feel = DemoFeel::Calm;
  html = page::write_html(p);
  // Calm adds no class of its own, which the closing quote right after cd-moving proves.
  EXPECT_TRUE(has(html, "class=\"cd cd-moving\""));
  EXPECT_FALSE(has(html, "cd-icon cd-sound\""));
}

TEST(DemoPage, AccentAndOnAccent) {
  struct Case {
    Rgb8 accent;
    Rgb8 on;
  } cases[] = {
      {{255, 138, 92}, {0x11, 0x11, 0x14}},
      {{37, 99, 235}, {255, 255, 255}},
      {{0, 0, 0}, {255, 255, 255}},
      {{255, 255, 255}, {0x11, 0x11, 0x14}},
  };
  // Bright accents get the near-black text colour and dark ones get white, so that text on a
  // button stays readable.
  for (const auto& c : cases) EXPECT_EQ(page::on_accent(c.accent), c.on) << demo::rgb_hex(c.accent);
  DemoPage p = page_of({});
  std::string html = page::write_html(p);
  // The default accent appears in two notations that must agree: ff, 8a and 5c are 255, 138 and
  // 92.
  EXPECT_TRUE(has(html, "style=\"--accent:#ff8a5c;--on-accent:#111114;--accent-soft:rgba(255,138,92,.28);"
                        "--accent-strong:rgba(255,138,92,.42);--ratio:1280/720\""));
}

TEST(DemoPage, Formats) {
  EXPECT_EQ(page::seconds(2.5), "2.5");
  EXPECT_EQ(page::seconds(12), "12");
  // Negative and infinite times become "0", so the attribute always holds a plain number.
  EXPECT_EQ(page::seconds(-1), "0");
  EXPECT_EQ(page::seconds(std::numeric_limits<double>::infinity()), "0");
  EXPECT_EQ(page::percent(5000), "1000%");
  // A tiny negative share must not print as "-0%".
  EXPECT_EQ(page::percent(-0.0001), "0%");
  EXPECT_EQ(page::percent_number(33.33333), "33.333");
  std::vector<std::uint8_t> bytes{'M', 'a', 'n', 'y'};
  // Three bytes make four characters. The single byte left over gives two characters and "==", and
  // two bytes, as in the data URL below, give three and "=".
  EXPECT_EQ(page::base64(bytes), "TWFueQ==");
  EXPECT_EQ(page::base64(std::span(bytes).first(3)), "TWFu");
  EXPECT_EQ(page::data_url("image/png", std::span(bytes).first(2)), "data:image/png;base64,TWE=");
  // Tab and newline survive, while the other control characters, among them the carriage return
  // and U+0085, are removed rather than escaped.
  EXPECT_EQ(page::escape_html(std::string("a\tb\nc\rd\x01<'>") + "\u0085"), "a\tb\ncd&lt;&#39;&gt;");
  // Spaces and leading dots go first, then each slash, colon and backslash turns into a hyphen. If
  // nothing is left, as with " ...", the name becomes "Untitled".
  EXPECT_EQ(demo::output_name("  ../a/b:c\\d "), "-a-b-c-d - Interactive demo");
  EXPECT_EQ(demo::output_name(" ..."), "Untitled - Interactive demo");
}

TEST(StepGuide, Markdown) {
  DemoPage p = page_of({});
  p.title = " How to *ship* ";
  EXPECT_EQ(guide::markdown(p), "# How to \\*ship\\*\n\nHow to do it, in 0 steps.\n");

  // The line break has to become a space, since the caption is used both as a list item and as the
  // image's alternative text.
  PageStep a = step("Click *Save*\nnow");
  // A space or a bracket could end the link target early, so they are percent-encoded.
  a.picture_file = "images/step-01 (1).png";
  PageStep b = step("Done");
  // In a file name "%", "#" and "?" are ordinary characters and are encoded. In the call to action
  // below, "?" and "#" belong to the address and stay, and only the brackets are encoded.
  b.picture_file = "images/100% #2?.png";
  p.steps = {a};
  EXPECT_EQ(guide::markdown(p),
            "# How to \\*ship\\*\n\nHow to do it, in 1 step.\n\n"
            "1. Click \\*Save\\* now\n\n   ![Step 1: Click \\*Save\\* now](images/step-01%20%281%29.png)\n");
  p.steps = {a, b};
  p.subtitle = " Ship faster ";
  p.outro_text = "That's all.";
  p.cta = CallToAction{" Try [it] ", "https://example.com/a(b)?x=1#y"};
  std::string md = guide::markdown(p);
  EXPECT_TRUE(md.starts_with("# How to \\*ship\\*\n\nShip faster\n\n1. "));
  EXPECT_TRUE(md.find("](images/100%25%20%232%3F.png)") != std::string::npos) << md;
  EXPECT_TRUE(md.ends_with("That's all.\n\n[Try \\[it\\]](https://example.com/a%28b%29?x=1#y)\n")) << md;

  // A refused link removes the whole line, label included, so the text ends with the outro.
  p.cta = CallToAction{"Bad", "javascript:alert(1)"};
  EXPECT_TRUE(guide::markdown(p).ends_with("That's all.\n")) << guide::markdown(p);
}

}  // namespace
}  // namespace palvoro

#include "recording-format/src/click_elements.h"

#include <gtest/gtest.h>

#include <memory>

#include "recording-format/src/folder.h"

namespace palvoro {
namespace {

TEST(ClickElements, ReadingALine) {
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"processMs":1200.5,"x":10,"y":20,"role":"AXButton"})", true},
      {R"({})", true},
      {R"({"frame":null})", true},
      {R"({"frame":{"x":1,"y":2,"width":3,"height":4},"secure":true,"app":"Editor","other":[1]})", true},
      {R"({"name":null})", false},
      {R"({"role":null})", false},
      {R"({"secure":1})", false},
      {R"({"frame":[1,2,3,4]})", true},  // a rectangle may be written as its four numbers
      {R"({"role":"AXButton","role":"AXLink"})", false},
      {R"([1200.5,10,20,"AXButton"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ndjson_line<ClickElement>(c.text).has_value(), c.reads) << c.text;

  auto e = parse_ndjson_line<ClickElement>(R"({"processMs":1200.5,"x":10,"y":20,"role":"AXButton"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (ClickElement{1200.5, 10, 20, "AXButton", "", "", std::nullopt, "", false}));
  EXPECT_EQ(*parse_ndjson_line<ClickElement>("{}"), ClickElement{});
}

TEST(ClickElements, LinesLeaveOutEmptyValuesAndPasswordNames) {
  EXPECT_EQ(click_element_line(ClickElement{5, 1, 2, "", "", "", std::nullopt, "", false}),
            R"({"processMs":5.0,"x":1.0,"y":2.0,"role":""})"
            "\n");
  EXPECT_EQ(click_element_line(ClickElement{5, 1, 2, "AXRadioButton", "AXTabButton", "Home", Rect{0, 0, 10, 5},
                                            "Browser", false}),
            R"({"processMs":5.0,"x":1.0,"y":2.0,"role":"AXRadioButton","subrole":"AXTabButton","name":"Home",)"
            R"("frame":{"x":0.0,"y":0.0,"width":10.0,"height":5.0},"app":"Browser"})"
            "\n");
  EXPECT_EQ(click_element_line(ClickElement{5, 1, 2, "AXTextField", "AXSecureTextField", "hunter2", std::nullopt,
                                            "", false}),
            R"({"processMs":5.0,"x":1.0,"y":2.0,"role":"AXTextField","subrole":"AXSecureTextField","secure":true})"
            "\n");
}

TEST(ClickElements, Names) {
  const std::string hundred(100, 'n');
  EXPECT_EQ(elements::normalize_name(hundred), hundred.substr(0, 80));
  EXPECT_EQ(elements::normalize_name("  Save\n  as\t\tdraft "), "Save as draft");
  std::string accented(79, 'a');
  accented += "é";
  EXPECT_EQ(elements::normalize_name(accented + "é"), accented);  // cut by characters, not bytes
}

// A small accessibility tree.
class FakeNode : public elements::Node {
 public:
  FakeNode(std::string role, std::string name, std::string subrole = "")
      : role_(std::move(role)), subrole_(std::move(subrole)), name_(std::move(name)) {}

  FakeNode& add(std::string role, std::string name, std::string subrole = "") {
    kids_.push_back(std::make_unique<FakeNode>(std::move(role), std::move(name), std::move(subrole)));
    kids_.back()->parent_ = this;
    return *kids_.back();
  }

  std::string_view role() const override { return role_; }
  std::string_view subrole() const override { return subrole_; }
  std::string name() const override { return name_; }
  const Node* parent() const override { return parent_; }
  std::vector<const Node*> children() const override {
    std::vector<const Node*> out;
    for (const auto& k : kids_) out.push_back(k.get());
    return out;
  }

 private:
  std::string role_, subrole_, name_;
  FakeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<FakeNode>> kids_;
};

TEST(ClickElements, DescribingTheElementUnderAPress) {
  FakeNode password("AXTextField", "secret label", "AXSecureTextField");
  auto d = elements::describe(password);
  EXPECT_TRUE(d.secure);
  EXPECT_EQ(d.name, "");

  FakeNode button("AXButton", "Export");
  FakeNode& image = button.add("AXImage", "icon.png");
  d = elements::describe(image);
  EXPECT_EQ(d.role, "AXButton");
  EXPECT_EQ(d.name, "Export");

  FakeNode row("AXRow", "Inbox");
  FakeNode& text = row.add("AXGroup", "").add("AXStaticText", "  3 unread ");
  d = elements::describe(text);  // the grandparent is actionable
  EXPECT_EQ(d.role, "AXRow");
  EXPECT_EQ(d.name, "Inbox");

  FakeNode nameless("AXButton", "  ");
  FakeNode& plain = nameless.add("AXImage", "logo");
  d = elements::describe(plain);  // an ancestor without a name changes nothing
  EXPECT_EQ(d.role, "AXImage");
  EXPECT_EQ(d.name, "logo");

  // A nameless button takes the first label among its descendants, depth first,
  // passing over password fields.
  FakeNode toolbar_button("AXButton", "");
  toolbar_button.add("AXGroup", "").add("AXTextField", "pw", "AXSecureTextField");
  toolbar_button.add("AXGroup", "").add("AXGroup", "").add("AXStaticText", "Deep label");
  toolbar_button.add("AXStaticText", "Later label");
  d = elements::describe(toolbar_button);
  EXPECT_EQ(d.name, "Deep label");

  // Labels below the third level are not looked at.
  FakeNode deep("AXLink", "");
  deep.add("AXGroup", "").add("AXGroup", "").add("AXGroup", "").add("AXStaticText", "too deep");
  EXPECT_EQ(elements::describe(deep).name, "");

  // At most 40 elements are looked at.
  FakeNode crowded("AXMenuItem", "");
  for (int i = 0; i < 40; ++i) crowded.add("AXGroup", "");
  crowded.add("AXStaticText", "41st");
  EXPECT_EQ(elements::describe(crowded).name, "");

  // Text entries keep their blank name.
  FakeNode field("AXTextField", "");
  field.add("AXStaticText", "placeholder");
  EXPECT_EQ(elements::describe(field).name, "");
}

}  // namespace
}  // namespace palvoro

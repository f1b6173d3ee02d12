// A terminal command on the screen: it breaks only between the words the
// shell reads, so a quoted path with spaces stays whole on its line, in the
// sudo form and inside su -c's own quotes.
#include "app/src/ui/common/terminal_command.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::terminal_command {
namespace {

TEST(TerminalCommand, QuotedWordsStayOnOneLine) {
  struct Case {
    const char* name;
    const char* command;
    std::vector<std::string> lines;
  };
  const std::string nbsp = "\xC2\xA0";
  const Case cases[] = {
      {"sudo, a home with a space", "sudo /usr/libexec/palvoro/palvoro-install-update '/home/a b/.cache/p.deb' 4096 U0lH",
       {"sudo /usr/libexec/palvoro/palvoro-install-update", "    '/home/a" + nbsp + "b/.cache/p.deb'", "    4096",
        "    U0lH"}},
      {"su, a home with a space",
       "su -c '/usr/libexec/palvoro/palvoro-install-update '\\''/home/a b/p.deb'\\'' 4096 U0lH' root",
       {"su -c '/usr/libexec/palvoro/palvoro-install-update", "    '\\''/home/a" + nbsp + "b/p.deb'\\''", "    4096",
        "    U0lH'", "    root"}},
      {"nothing quoted", "sudo /usr/libexec/palvoro/palvoro-input-access grant",
       {"sudo /usr/libexec/palvoro/palvoro-input-access", "    grant"}},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(shown_lines(c.command), c.lines); });
}

}  // namespace
}  // namespace palvoro::terminal_command

/*
 * Spawns the GTK form as a child process with its standard output on a pipe, and follows it by the
 * lines it prints. start() builds the child's environment, waits for "ready" through
 * wait_for_line() and reads the control rectangles from the lines that came before. Later waits go
 * on from the same buffer, so lines are consumed in order, and the destructor ends and reaps the
 * child.
 */
#include "platform/testing/gtk_form.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace palvoro::platform::testing {

GtkForm::~GtkForm() {
  // A stopped process acts on SIGTERM only once it is continued, so without SIGCONT the wait below
  // would block for good.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);  // a test may have stopped it
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (out_ >= 0) ::close(out_);
}

bool GtkForm::wait_for_line(const std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  seen_.clear();
  for (;;) {
    // Takes whole lines only; a partial one stays in unread_ until its newline arrives. Lines
    // after the match stay there for the next wait, while lines passed over are gone from it.
    for (std::size_t nl; (nl = unread_.find('\n')) != std::string::npos;) {
      std::string got = unread_.substr(0, nl);
      unread_.erase(0, nl + 1);
      seen_ += got + '\n';
      if (got == line) return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    // A timeout or an interrupted poll goes round again, where the time left decides whether to
    // give up.
    if (n <= 0) continue;
    char buf[512];
    const ssize_t got = ::read(out_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // it ended
    unread_.append(buf, static_cast<std::size_t>(got));
  }
}

Result<std::unique_ptr<GtkForm>> GtkForm::start(bool with_page, bool accessible) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(Error::system(errno).context("starting the GTK form"));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 stays open across exec, while both original descriptors are
  // close-on-exec. The child thus holds just one write end, and its exit shows as end of file once
  // the parent closes its own.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  // Its settings stay in memory, and it talks to the accessibility bus (or
  // not, when asked), whatever the machine's desktop asks of programs.
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "NO_AT_BRIDGE=", 13) == 0 || std::strncmp(*e, "GSETTINGS_BACKEND=", 18) == 0 ||
        std::strncmp(*e, "GDK_BACKEND=", 12) == 0) {
      continue;
    }
    env_text.emplace_back(*e);
  }
  env_text.emplace_back("GSETTINGS_BACKEND=memory");
  env_text.emplace_back("GDK_BACKEND=x11");
  if (!accessible) env_text.emplace_back("NO_AT_BRIDGE=1");
  std::vector<char*> envp;
  // These pointers lead into env_text, which must not change from here until the spawn.
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = PALVORO_GTK_FORM_PATH;
  std::string page_flag = "--page";
  char* argv[] = {program.data(), with_page ? page_flag.data() : nullptr, nullptr};
  std::unique_ptr<GtkForm> form(new GtkForm());
  const int rc = ::posix_spawn(&form->pid_, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // Set before the check of rc, so that the destructor closes the read end on failure too.
  form->out_ = fds[0];
  if (rc != 0) {
    // After a failed spawn the pid is unspecified; -1 keeps the destructor from signalling another
    // process.
    form->pid_ = -1;
    return fail(Error::system(rc).context("starting " + program));
  }

  if (!form->wait_for_line("ready")) return fail(Error("the GTK form did not show its window within 30 s"));
  const std::string text = std::move(form->seen_);
  // One line per control; other lines (a focus the window got while it
  // showed) may come between them and are passed over.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line != "ready") {
    std::istringstream fields(line);
    std::string name;
    Rect r;
    // "save 10 20 80 30" fills the rectangle, whereas "focus password" fails at the first number
    // and is skipped.
    if (!(fields >> name >> r.x >> r.y >> r.width >> r.height)) continue;
    if (name == "save") form->save = r;
    if (name == "cancel") form->cancel = r;
    if (name == "text") form->text = r;
    if (name == "password") form->password = r;
    if (name == "page") form->page = r;
  }
  return form;
}

}  // namespace palvoro::platform::testing

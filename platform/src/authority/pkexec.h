#pragma once
// Acting as the administrator: what pkexec's own end says (one reading for
// every program of ours that asks through it), and the line a person pastes
// into a terminal where no password dialog runs, in the form this computer
// can run (sudo where this account may use it, su with root's password
// otherwise).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvoro::platform::authority {

// Why pkexec ended without running the program. pkexec ends with 126 or 127
// for each of these; its own words on its error output, and polkit asked
// afterwards, tell them apart.
enum class PkexecEnd : std::uint8_t {
  Dismissed,         // the password dialog was closed (126)
  NotAllowed,        // this account may not act as the administrator
  NoAgent,           // the desktop runs no password dialog (no polkit authentication agent)
  PasswordRejected,  // a password would do, but the one given wasn't accepted (or its prompt was closed)
  NoPolkit,          // polkit isn't running, so nobody can be asked
  CannotRun,         // authorised, but the program to run couldn't be started (a damaged file)
};

// pkexec's end for exit status `code` and its error output; none when the
// status is not one of pkexec's own (126, 127), that is the program ran.
// `could_ask` (may be empty) answers whether polkit would let this account
// in with a password; it is asked only for a refusal pkexec does not
// explain.
std::optional<PkexecEnd> pkexec_end(int code, std::string_view output,
                                    const std::function<std::optional<bool>()>& could_ask);

// Whether polkit would let this process do `action` with a password, asked
// without a dialog through its command-line client beside `pkexec` (or on
// PATH for a bare name): pkcheck ends with 2 when a password would do, 1
// when the account may not at all. None when polkit can't be asked.
std::optional<bool> polkit_could_ask(const std::filesystem::path& pkexec, std::string_view action);

// How a person at a terminal becomes the administrator here.
enum class TerminalAdmin : std::uint8_t {
  Sudo,    // sudo is installed and this account may use it
  Su,      // no sudo: su with root's password
  Either,  // sudo is installed, but whether this account may use it can't be told
};

// What decides it: the folders of PATH, this account's name and groups, and
// the sudoers files (read only where this account may).
struct AdminMachine {
  std::string path;
  std::string user;
  std::vector<std::string> groups;
  std::filesystem::path sudoers = "/etc/sudoers";
  std::filesystem::path sudoers_dir = "/etc/sudoers.d";
};
AdminMachine this_machine();

// sudo not on PATH: Su. sudo on PATH and the sudoers files name this
// account or one of its groups (where they can't be read: the usual
// administrators' groups sudo, wheel and admin): Sudo. Otherwise `sudo -n
// -l`, which never asks for a password, ending well: Sudo; else Either.
TerminalAdmin terminal_admin(const AdminMachine& machine);

// A word for the shell, in single quotes unless it is plain.
std::string shell_word(std::string_view word);

// The lines that run `argv` as the administrator from a terminal, each word
// quoted for the shell: "sudo …", "su -c '…' root" (the whole command one
// argument of su), or both, the sudo form first.
std::vector<std::string> terminal_commands(const std::vector<std::string>& argv, TerminalAdmin how);

}  // namespace palvoro::platform::authority

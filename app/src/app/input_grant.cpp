/*
 * Turns the outcome of a helper run into the text a person reads, and locates the helper. The verb
 * picks one of two switches over the outcome, because the same outcome needs other words for a
 * grant than for a removal. The present device access refines only a granted outcome; a failed one
 * leaves its switch so that the result's detail can be added. Both verbs share one builder for
 * desktops without a password dialog.
 */
#include "app/src/app/input_grant.h"

#include "platform/src/process.h"

namespace palvoro::app {

namespace in = platform::input;

std::filesystem::path grant_helper(const std::filesystem::path& program) {
  return platform::helper_program(program, in::kGrantHelperName);
}

namespace {

// Where the desktop runs no password dialog: the words that lead to the
// helper's own command, in the form this computer can run (or both); the
// commands themselves are shown under them, each on lines of its own with
// its Copy button.
std::string no_agent_words(const in::GrantResult& result, std::string_view what) {
  // `what` has to fit between "To" and ", run": "allow it" gives "To allow it, run ". Each ending
  // below completes that sentence.
  std::string words = "This desktop runs no password dialog, so Palvoro can\u2019t ask for the administrator\u2019s "
                      "password. To " + std::string(what) + ", run ";
  // The text ties the first command to sudo and the second to the root password, so it holds only
  // while `terminal_commands` keeps that order.
  if (result.terminal_commands.size() > 1)
    return words + "one of these in a terminal, the first where your account may use sudo, the second with the "
                   "root account\u2019s password:";
  // With no command to show, the sentence ends in a full stop; the other endings use a colon
  // because the commands follow.
  if (result.terminal_commands.empty()) return words + "the helper as the administrator in a terminal.";
  return words + "this in a terminal:";
}

}  // namespace

std::string grant_words(const in::GrantResult& result, in::DeviceAccess now, in::GrantVerb verb) {
  // Every path in this block returns, Failed after its switch, so a removal never reaches the
  // grant's wording below.
  if (verb == in::GrantVerb::Remove) {
    switch (result.outcome) {
      case in::GrantOutcome::Granted:
        // A removal can succeed while the devices stay readable, so this is tested first; the
        // plain message would otherwise claim that reading had ended.
        if (now == in::DeviceAccess::Readable)
          return "The rule is gone, but your account may still read the input devices through another rule or "
                 "group of this computer\u2019s.";
        return "Access removed: programs you run no longer read the keyboards and mice through Palvoro\u2019s rule.";
      case in::GrantOutcome::Cancelled:
        return "The password dialog was closed, so the access stays as it was.";
      case in::GrantOutcome::NotAllowed:
        // polkit refuses alike outside an active session at the computer
        // itself and for an account that may not be the administrator.
        return "The system didn\u2019t allow it: this is allowed only in a session at the computer itself (not a "
               "remote or locked one), of an account that may act as the administrator. Ask the computer\u2019s "
               "administrator to delete /etc/udev/rules.d/70-palvoro-input.rules.";
      case in::GrantOutcome::PasswordRejected:
        return "The administrator\u2019s password wasn\u2019t accepted, or its prompt was closed, so the access "
               "stays as it was. Try again.";
      case in::GrantOutcome::PolkitNotRunning:
        return "Polkit isn\u2019t running on this computer, so nobody can be asked for the administrator\u2019s "
               "password. Ask the computer\u2019s administrator to delete "
               "/etc/udev/rules.d/70-palvoro-input.rules.";
      case in::GrantOutcome::NoAgent:
        return no_agent_words(result, "remove the access");
      case in::GrantOutcome::NoPkexec:
        return "This computer has no pkexec to ask for the administrator\u2019s password. Install the \u201cpkexec\u201d "
               "package (polkit), then try again.";
      // With no default here, a compiler warning can point out an outcome added later; until it
      // has a case, it would read as a failure.
      case in::GrantOutcome::Failed:
        break;
    }
    return result.detail.empty() ? std::string("Removing the access failed.")
                                 : "Removing the access failed: " + result.detail;
  }
  switch (result.outcome) {
    case in::GrantOutcome::Granted:
      if (now == in::DeviceAccess::Readable || now == in::DeviceAccess::NotNeeded)
        return "Access allowed: clicks and keys are recorded from the next take on.";
      // With no device to read, the rule can't be seen to work, so the text promises only that it
      // is in place.
      if (now == in::DeviceAccess::NoDevices)
        return "The rule is in place. Palvoro still finds no keyboard or mouse to read; one plugged in now is "
               "read from the next take on.";
      return "The rule is in place, but your account still may not read the input devices. Sign out and in "
             "again, then open this page once more.";
    case in::GrantOutcome::Cancelled:
      return "The password dialog was closed, so nothing was changed.";
    case in::GrantOutcome::NotAllowed:
      return "The system didn\u2019t allow the grant: it is allowed only in a session at the computer itself (not "
             "a remote or locked one), of an account that may act as the administrator. Ask the computer\u2019s "
             "administrator to allow it.";
    case in::GrantOutcome::PasswordRejected:
      return "The administrator\u2019s password wasn\u2019t accepted, or its prompt was closed, so nothing was "
             "changed. Try again.";
    case in::GrantOutcome::PolkitNotRunning:
      return "Polkit isn\u2019t running on this computer, so nobody can be asked for the administrator\u2019s "
             "password. Ask the computer\u2019s administrator to start it, then try again.";
    case in::GrantOutcome::NoAgent:
      return no_agent_words(result, "allow it");
    case in::GrantOutcome::NoPkexec:
      return "This computer has no pkexec to ask for the administrator\u2019s password. Install the \u201cpkexec\u201d "
             "package (polkit), then try again.";
    case in::GrantOutcome::Failed:
      break;
  }
  // An empty detail would leave the colon with nothing after it, so a full sentence takes its
  // place.
  return result.detail.empty() ? std::string("The grant failed.")
                               : "The grant failed: " + result.detail;
}

}  // namespace palvoro::app

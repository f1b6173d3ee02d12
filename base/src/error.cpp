/*
 * Keeps an error as a list of levels, the cause in front and later contexts behind it. System
 * codes go through `from_code`, which composes the cause, picks the kind and stores the code.
 * Adding context changes neither kind nor code, so callers can still test them at the outermost
 * level.
 */
#include "base/src/error.h"

#include <cerrno>
#include <cstring>

namespace palvoro {

Error::Error(std::string cause, ErrorKind kind) : kind_(kind) { levels_.push_back(std::move(cause)); }

ErrorKind kind_of_errno(int errnum) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR:
      return ErrorKind::NotFound;
    case EACCES:
    case EPERM:
      return ErrorKind::PermissionDenied;
    case EEXIST:
      return ErrorKind::AlreadyExists;
    case EINTR:
      return ErrorKind::Interrupted;
    case ETIMEDOUT:
      return ErrorKind::TimedOut;
    case EAGAIN:
      return ErrorKind::WouldBlock;
    case EINVAL:
      return ErrorKind::InvalidInput;
    case ENOSYS:
    case EOPNOTSUPP:
      return ErrorKind::Unsupported;
    default:
      return ErrorKind::Other;
  }
}

Error Error::system(int errnum, std::string_view what) {
  return from_code(std::error_code(errnum, std::generic_category()), what);
}

Error Error::from_code(std::error_code code, std::string_view what) {
  std::string text = code.message();
  // ENOENT with `what` "stat" gives "stat: No such file or directory (os error 2)".
  text += " (os error " + std::to_string(code.value()) + ")";
  if (!what.empty()) text = std::string(what) + ": " + text;
  // Only these two categories are read as errno values; the same number in another category can
  // mean something else.
  Error e(std::move(text), code.category() == std::generic_category() || code.category() == std::system_category()
                               ? kind_of_errno(code.value())
                               : ErrorKind::Other);
  e.code_ = code;
  return e;
}

Error& Error::context(std::string ctx) & {
  levels_.push_back(std::move(ctx));
  return *this;
}

Error&& Error::context(std::string ctx) && {
  levels_.push_back(std::move(ctx));
  return std::move(*this);
}

const std::string& Error::message() const {
  // A default-made error has no levels; the static gives the returned reference something that
  // outlives the call.
  static const std::string empty;
  return levels_.empty() ? empty : levels_.back();
}

const std::string& Error::cause() const {
  static const std::string empty;
  return levels_.empty() ? empty : levels_.front();
}

std::string Error::to_string() const {
  std::string out;
  // Levels {"disk full", "writing a"} give "writing a: disk full".
  for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) {
    if (!out.empty()) out += ": ";
    out += *it;
  }
  return out;
}

std::vector<std::string> Error::chain() const { return {levels_.rbegin(), levels_.rend()}; }

}  // namespace palvoro

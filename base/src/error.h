#pragma once
// Errors as values: an innermost cause and the contexts added on the way out.

#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace palvoro {

// What went wrong, when callers need to tell failures apart.
enum class ErrorKind {
  Other,
  NotFound,
  PermissionDenied,
  AlreadyExists,
  UnexpectedEof,
  InvalidData,
  InvalidInput,
  Interrupted,
  TimedOut,
  WouldBlock,
  Unsupported,
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string cause, ErrorKind kind = ErrorKind::Other);

  // An error from the operating system (an errno value); `what` is prefixed to
  // the system's own text when not empty.
  static Error system(int errnum, std::string_view what = {});
  static Error from_code(std::error_code code, std::string_view what = {});

  // Wraps this error in one more level of context ("reading " + path, ...).
  Error& context(std::string ctx) &;
  Error&& context(std::string ctx) &&;

  // The outermost message alone.
  const std::string& message() const;
  // The innermost cause alone.
  const std::string& cause() const;
  // The whole chain, outermost first, joined by ": ".
  std::string to_string() const;
  // Levels, outermost first.
  std::vector<std::string> chain() const;

  ErrorKind kind() const { return kind_; }
  // The system error code of the cause, when the cause came from the system.
  std::error_code code() const { return code_; }

  friend bool operator==(const Error& a, const Error& b) { return a.levels_ == b.levels_; }

 private:
  std::vector<std::string> levels_;  // innermost first
  ErrorKind kind_ = ErrorKind::Other;
  std::error_code code_;
};

template <class T = void>
using Result = tl::expected<T, Error>;
using Status = Result<void>;

inline Status ok() { return {}; }

inline tl::unexpected<Error> fail(std::string cause, ErrorKind kind = ErrorKind::Other) {
  return tl::unexpected<Error>(Error(std::move(cause), kind));
}
inline tl::unexpected<Error> fail(Error e) { return tl::unexpected<Error>(std::move(e)); }

// Adds a context to the error of a result, if any.
template <class T>
Result<T> with_context(Result<T> r, std::string ctx) {
  if (!r) r.error().context(std::move(ctx));
  return r;
}

ErrorKind kind_of_errno(int errnum);

}  // namespace palvoro

// Returns the error of a `Result<void>` expression from the enclosing function.
#define PV_TRY(expr)                                                     \
  do {                                                                   \
    auto pv_try_r_ = (expr);                                             \
    if (!pv_try_r_) return ::tl::unexpected(std::move(pv_try_r_.error())); \
  } while (0)

#define PV_CONCAT_INNER_(a, b) a##b
#define PV_CONCAT_(a, b) PV_CONCAT_INNER_(a, b)

// Declares `lhs` from the value of a `Result<T>` expression, or returns its error.
#define PV_TRY_ASSIGN(lhs, expr) PV_TRY_ASSIGN_IMPL_(PV_CONCAT_(pv_try_v_, __LINE__), lhs, expr)
#define PV_TRY_ASSIGN_IMPL_(tmp, lhs, expr)                          \
  auto tmp = (expr);                                                 \
  if (!tmp) return ::tl::unexpected(std::move(tmp.error()));         \
  lhs = std::move(*tmp)

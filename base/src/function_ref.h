/*
 * Erases a callable's type into an object address and a function pointer; the captureless lambda
 * made in the constructor casts the address back and calls through it, without allocating or
 * copying the callable.
 */
#pragma once
// A non-owning reference to a callable, cheap to pass by value.

#include <memory>
#include <type_traits>
#include <utility>

namespace palvoro {

template <class Sig>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  // Excluding FunctionRef itself keeps copying a non-const one from wrapping it as a callable.
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              std::is_invocable_r_v<R, F&, Args...>>>
  FunctionRef(F&& f) noexcept  // NOLINT(google-explicit-constructor)
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* obj, Args... args) -> R {
          return (*static_cast<std::add_pointer_t<std::remove_reference_t<F>>>(obj))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call_(obj_, std::forward<Args>(args)...); }

 private:
  // Must outlive each call.
  void* obj_;
  R (*call_)(void*, Args...);
};

}  // namespace palvoro

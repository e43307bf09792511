#pragma once
// A clean-up callback for low-memory warnings. Delegates compare equal when they call the same function,
// or the same member function on the same object, so registering one twice keeps one entry and a
// delegate made the same way removes it. Other callables (lambdas with captures) equal only their copies.
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace DarozEzud {

class CleanMemoryDelegate {
 public:
  using Function = void (*)();

  CleanMemoryDelegate() = default;
  CleanMemoryDelegate(std::nullptr_t) {}
  CleanMemoryDelegate(Function function);
  // A lambda without captures counts as a function, so the same lambda expression makes equal delegates.
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CleanMemoryDelegate> &&
             !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> && std::is_invocable_v<std::remove_cvref_t<F>&>)
  CleanMemoryDelegate(F&& callable) {
    if constexpr (std::is_convertible_v<F, Function>) {
      *this = CleanMemoryDelegate(static_cast<Function>(callable));
    } else {
      _target = std::make_shared<CallableTarget>(std::function<void()>(std::forward<F>(callable)));
    }
  }

  // `method` called on `object`, which must outlive every registration of the delegate.
  template <class C, class O>
    requires std::is_base_of_v<C, O>
  static CleanMemoryDelegate Bind(void (C::*method)(), O* object) {
    CleanMemoryDelegate bound;
    if (method && object) bound._target = std::make_shared<MemberTarget<C>>(static_cast<C*>(object), method);
    return bound;
  }

  void operator()() const;
  explicit operator bool() const { return _target != nullptr; }
  friend bool operator==(const CleanMemoryDelegate& a, const CleanMemoryDelegate& b);

 private:
  struct Target {
    virtual ~Target() = default;
    virtual void Call() const = 0;
    virtual bool Same(const Target& other) const = 0;
  };
  struct FunctionTarget final : Target {
    explicit FunctionTarget(Function f) : function(f) {}
    void Call() const override { function(); }
    bool Same(const Target& other) const override;
    Function function;
  };
  struct CallableTarget final : Target {
    explicit CallableTarget(std::function<void()> c) : callable(std::move(c)) {}
    void Call() const override { callable(); }
    bool Same(const Target& other) const override { return &other == this; }
    std::function<void()> callable;
  };
  template <class C>
  struct MemberTarget final : Target {
    MemberTarget(C* o, void (C::*m)()) : object(o), method(m) {}
    void Call() const override { (object->*method)(); }
    bool Same(const Target& other) const override {
      const auto* member = dynamic_cast<const MemberTarget*>(&other);
      return member && member->object == object && member->method == method;
    }
    C* object;
    void (C::*method)();
  };

  std::shared_ptr<const Target> _target;
};

}  // namespace DarozEzud

#pragma once
// Development checks: true/false, equal/not equal, approximately equal, null/not null. A failed check
// does not stop the program; it writes one error line through the log facade with the standard failure
// text and the caller's message.
//
// Call them through the DZ_ASSERT_* macros: the checks are compiled into calling code only when it is
// built with M_ASSERT or as an editor build (DZ_EDITOR). Everywhere else a check vanishes together with
// the evaluation of its arguments, which are still type-checked.
//
//   DZ_ASSERT_IS_TRUE(loaded, "bundle {0} not loaded", name);
//   DZ_ASSERT_ARE_EQUAL(3, count);
//   DZ_ASSERT_ARE_APPROXIMATELY_EQUAL(1.0f, scale, 0.01f);
//
// Each family takes (values...), (values..., format, args...) with a composite-format user message, or
// (values..., exception) whose message is the user message. Equality uses ==; integers of different
// signedness compare by value; scene-object handles compare by identity, a destroyed object counting as
// null. The comparer forms decide with the comparer given, except for scene-object handles, which always
// compare by identity.
//
// Callable from any thread: each thread builds user messages in a buffer of its own.
#include <concepts>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "diagnostics/AssertionMessageUtil.h"
#include "diagnostics/FloatComparer.h"
#include "diagnostics/IEqualityComparer.h"
#include "host/scene/Ref.h"
#include "util/StringFormat.h"

namespace DarozEzud {

class Assert {
 public:
  // --- IsTrue / IsFalse
  static void IsTrue(bool condition) {
    if (!condition) Fail(AssertionMessageUtil::BooleanFailureMessage(true), std::string_view());
  }
  template <class... A>
  static void IsTrue(bool condition, std::string_view format, const A&... args) {
    if (!condition) Fail(AssertionMessageUtil::BooleanFailureMessage(true), format, args...);
  }
  static void IsTrue(bool condition, const std::exception& e) {
    if (!condition) Fail(AssertionMessageUtil::BooleanFailureMessage(true), e);
  }
  static void IsFalse(bool condition) {
    if (condition) Fail(AssertionMessageUtil::BooleanFailureMessage(false), std::string_view());
  }
  template <class... A>
  static void IsFalse(bool condition, std::string_view format, const A&... args) {
    if (condition) Fail(AssertionMessageUtil::BooleanFailureMessage(false), format, args...);
  }
  static void IsFalse(bool condition, const std::exception& e) {
    if (condition) Fail(AssertionMessageUtil::BooleanFailureMessage(false), e);
  }

  // --- AreApproximatelyEqual / AreNotApproximatelyEqual: absolute tolerance, FloatComparer::kEpsilon
  // unless a tolerance follows `actual`.
  static void AreApproximatelyEqual(float expected, float actual) {
    AreApproximatelyEqual(expected, actual, FloatComparer::kEpsilon, std::string_view());
  }
  template <class... A>
  static void AreApproximatelyEqual(float expected, float actual, std::string_view format, const A&... args) {
    AreApproximatelyEqual(expected, actual, FloatComparer::kEpsilon, format, args...);
  }
  static void AreApproximatelyEqual(float expected, float actual, const std::exception& e) {
    AreApproximatelyEqual(expected, actual, FloatComparer::kEpsilon, e);
  }
  static void AreApproximatelyEqual(float expected, float actual, float tolerance) {
    AreApproximatelyEqual(expected, actual, tolerance, std::string_view());
  }
  template <class... A>
  static void AreApproximatelyEqual(float expected, float actual, float tolerance, std::string_view format,
                                    const A&... args) {
    AreEqual(expected, actual, FloatComparer(tolerance), format, args...);
  }
  static void AreApproximatelyEqual(float expected, float actual, float tolerance, const std::exception& e) {
    AreEqual(expected, actual, FloatComparer(tolerance), e);
  }
  static void AreNotApproximatelyEqual(float expected, float actual) {
    AreNotApproximatelyEqual(expected, actual, FloatComparer::kEpsilon, std::string_view());
  }
  template <class... A>
  static void AreNotApproximatelyEqual(float expected, float actual, std::string_view format, const A&... args) {
    AreNotApproximatelyEqual(expected, actual, FloatComparer::kEpsilon, format, args...);
  }
  static void AreNotApproximatelyEqual(float expected, float actual, const std::exception& e) {
    AreNotApproximatelyEqual(expected, actual, FloatComparer::kEpsilon, e);
  }
  static void AreNotApproximatelyEqual(float expected, float actual, float tolerance) {
    AreNotApproximatelyEqual(expected, actual, tolerance, std::string_view());
  }
  template <class... A>
  static void AreNotApproximatelyEqual(float expected, float actual, float tolerance, std::string_view format,
                                       const A&... args) {
    AreNotEqual(expected, actual, FloatComparer(tolerance), format, args...);
  }
  static void AreNotApproximatelyEqual(float expected, float actual, float tolerance, const std::exception& e) {
    AreNotEqual(expected, actual, FloatComparer(tolerance), e);
  }

  // --- AreEqual / AreNotEqual: any two values that == compares, including integers and characters of
  // every width and scene-object handles.
  template <class E, class V>
  static void AreEqual(const E& expected, const V& actual) {
    if (!ValuesEqual(expected, actual)) Fail(EqualityMessage(actual, expected, true), std::string_view());
  }
  template <class E, class V, class... A>
  static void AreEqual(const E& expected, const V& actual, std::string_view format, const A&... args) {
    if (!ValuesEqual(expected, actual)) Fail(EqualityMessage(actual, expected, true), format, args...);
  }
  template <class E, class V>
  static void AreEqual(const E& expected, const V& actual, const std::exception& e) {
    if (!ValuesEqual(expected, actual)) Fail(EqualityMessage(actual, expected, true), e);
  }
  template <class T, class... A>
  static void AreEqual(const std::type_identity_t<T>& expected, const std::type_identity_t<T>& actual,
                       const IEqualityComparer<T>& comparer, std::string_view format, const A&... args) {
    if (!ComparerEqual(comparer, expected, actual)) Fail(EqualityMessage(actual, expected, true), format, args...);
  }
  template <class T>
  static void AreEqual(const std::type_identity_t<T>& expected, const std::type_identity_t<T>& actual,
                       const IEqualityComparer<T>& comparer, const std::exception& e) {
    if (!ComparerEqual(comparer, expected, actual)) Fail(EqualityMessage(actual, expected, true), e);
  }
  template <class E, class V>
  static void AreNotEqual(const E& expected, const V& actual) {
    if (ValuesEqual(expected, actual)) Fail(EqualityMessage(actual, expected, false), std::string_view());
  }
  template <class E, class V, class... A>
  static void AreNotEqual(const E& expected, const V& actual, std::string_view format, const A&... args) {
    if (ValuesEqual(expected, actual)) Fail(EqualityMessage(actual, expected, false), format, args...);
  }
  template <class E, class V>
  static void AreNotEqual(const E& expected, const V& actual, const std::exception& e) {
    if (ValuesEqual(expected, actual)) Fail(EqualityMessage(actual, expected, false), e);
  }
  template <class T, class... A>
  static void AreNotEqual(const std::type_identity_t<T>& expected, const std::type_identity_t<T>& actual,
                          const IEqualityComparer<T>& comparer, std::string_view format, const A&... args) {
    if (ComparerEqual(comparer, expected, actual)) Fail(EqualityMessage(actual, expected, false), format, args...);
  }
  template <class T>
  static void AreNotEqual(const std::type_identity_t<T>& expected, const std::type_identity_t<T>& actual,
                          const IEqualityComparer<T>& comparer, const std::exception& e) {
    if (ComparerEqual(comparer, expected, actual)) Fail(EqualityMessage(actual, expected, false), e);
  }

  // --- IsNull / IsNotNull: pointers, smart pointers, scene-object handles (destroyed counts as null),
  // callbacks, optionals.
  template <class T, class... A>
  static void IsNull(const T& value, std::string_view format, const A&... args) {
    if (!IsAbsent(value)) Fail(AssertionMessageUtil::NullFailureMessage(true), format, args...);
  }
  template <class T>
  static void IsNull(const T& value, const std::exception& e) {
    if (!IsAbsent(value)) Fail(AssertionMessageUtil::NullFailureMessage(true), e);
  }
  template <class T>
  static void IsNotNull(const T& value) {
    if (IsAbsent(value)) Fail(AssertionMessageUtil::NullFailureMessage(false), std::string_view());
  }
  template <class T, class... A>
  static void IsNotNull(const T& value, std::string_view format, const A&... args) {
    if (IsAbsent(value)) Fail(AssertionMessageUtil::NullFailureMessage(false), format, args...);
  }
  template <class T>
  static void IsNotNull(const T& value, const std::exception& e) {
    if (IsAbsent(value)) Fail(AssertionMessageUtil::NullFailureMessage(false), e);
  }

  // Reports a failure: the user message is `format` filled with `args` (nothing when `format` is empty).
  // A format that does not fit its arguments is shown as written rather than turning the report into
  // a failure of its own.
  template <class... A>
  static void Fail(std::string_view message, std::string_view format, const A&... args) {
    const FormatArg list[] = {AssertionMessageUtil::ValueText(args)..., FormatArg()};
    FailFormatted(message, format, std::span<const FormatArg>(list, sizeof...(A)));
  }
  static void Fail(std::string_view message, const std::exception& e);
  // The failure line at Error: "【M Assert】{userMessage} {message}", the texts taken as they are.
  static void LogDisk(std::string_view message, std::string_view userMessage);

  // Raise an AssertionException instead of logging; nothing in the checks above does.
  [[noreturn]] static void ThrowException(const std::string& message, std::optional<std::string> userMessage);
  [[noreturn]] static void ThrowException(const std::string& message, const std::exception& e);

  // Comparing the assertion set itself is always a mistake (an intended AreEqual), so these refuse.
  template <class A, class B>
  [[deprecated("Assert.Equals should not be used for Assertions")]] static bool Equals(const A&, const B&) {
    Refuse("Assert.Equals should not be used for Assertions");
  }
  template <class A, class B>
  [[deprecated("Assert.ReferenceEquals should not be used for Assertions")]] static bool ReferenceEquals(const A&,
                                                                                                      const B&) {
    Refuse("Assert.ReferenceEquals should not be used for Assertions");
  }

 private:
  template <class T>
  static constexpr bool kIsRef = AssertDetail::kIsRef<T>;
  template <class T>
  static constexpr bool kIsCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                                       std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                                       std::is_same_v<T, char32_t>;
  // The integers std::cmp_equal takes.
  template <class T>
  static constexpr bool kIsPlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !kIsCharacter<T>;

  template <class E, class V>
  static bool ValuesEqual(const E& expected, const V& actual) {
    if constexpr (kIsRef<E> && kIsRef<V>) {
      return static_cast<const Host::Object*>(expected.get()) == static_cast<const Host::Object*>(actual.get());
    } else if constexpr (kIsPlainInteger<E> && kIsPlainInteger<V>) {
      return std::cmp_equal(expected, actual);
    } else {
      return expected == actual;
    }
  }
  template <class T>
  static bool ComparerEqual(const IEqualityComparer<T>& comparer, const T& expected, const T& actual) {
    if constexpr (kIsRef<T>) {
      return ValuesEqual(expected, actual);
    } else {
      return comparer.Equals(actual, expected);
    }
  }
  template <class E, class V>
  static std::string EqualityMessage(const V& actual, const E& expected, bool expectEqual) {
    return AssertionMessageUtil::GetEqualityMessage(AssertionMessageUtil::ValueText(actual),
                                                    AssertionMessageUtil::ValueText(expected), expectEqual);
  }
  template <class T>
  static bool IsAbsent(const T& value) {
    if constexpr (requires { value.has_value(); }) {
      return !value.has_value();
    } else if constexpr (requires { value == nullptr; }) {
      return value == nullptr;
    } else {
      static_assert(!sizeof(T*), "IsNull / IsNotNull need a value that can be null");
      return false;
    }
  }

  static void FailFormatted(std::string_view message, std::string_view format, std::span<const FormatArg> args);
  [[noreturn]] static void Refuse(const char* message);
};

}  // namespace DarozEzud

#if defined(M_ASSERT) || defined(DZ_EDITOR)
#define DZ_ASSERT_HAS_CHECKS 1
#else
#define DZ_ASSERT_HAS_CHECKS 0
#endif

// A check that is not compiled in: never runs, so its arguments are never evaluated.
#define DZ_ASSERT_DISABLED(call) \
  do {                           \
    if (false) {                 \
      call;                      \
    }                            \
  } while (0)

#if DZ_ASSERT_HAS_CHECKS
#define DZ_ASSERT_IS_TRUE(...) ::DarozEzud::Assert::IsTrue(__VA_ARGS__)
#define DZ_ASSERT_IS_FALSE(...) ::DarozEzud::Assert::IsFalse(__VA_ARGS__)
#define DZ_ASSERT_ARE_APPROXIMATELY_EQUAL(...) ::DarozEzud::Assert::AreApproximatelyEqual(__VA_ARGS__)
#define DZ_ASSERT_ARE_NOT_APPROXIMATELY_EQUAL(...) ::DarozEzud::Assert::AreNotApproximatelyEqual(__VA_ARGS__)
#define DZ_ASSERT_ARE_EQUAL(...) ::DarozEzud::Assert::AreEqual(__VA_ARGS__)
#define DZ_ASSERT_ARE_NOT_EQUAL(...) ::DarozEzud::Assert::AreNotEqual(__VA_ARGS__)
#define DZ_ASSERT_IS_NULL(...) ::DarozEzud::Assert::IsNull(__VA_ARGS__)
#define DZ_ASSERT_IS_NOT_NULL(...) ::DarozEzud::Assert::IsNotNull(__VA_ARGS__)
#define DZ_ASSERT_THROW_EXCEPTION(...) ::DarozEzud::Assert::ThrowException(__VA_ARGS__)
#else
#define DZ_ASSERT_IS_TRUE(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::IsTrue(__VA_ARGS__))
#define DZ_ASSERT_IS_FALSE(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::IsFalse(__VA_ARGS__))
#define DZ_ASSERT_ARE_APPROXIMATELY_EQUAL(...) \
  DZ_ASSERT_DISABLED(::DarozEzud::Assert::AreApproximatelyEqual(__VA_ARGS__))
#define DZ_ASSERT_ARE_NOT_APPROXIMATELY_EQUAL(...) \
  DZ_ASSERT_DISABLED(::DarozEzud::Assert::AreNotApproximatelyEqual(__VA_ARGS__))
#define DZ_ASSERT_ARE_EQUAL(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::AreEqual(__VA_ARGS__))
#define DZ_ASSERT_ARE_NOT_EQUAL(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::AreNotEqual(__VA_ARGS__))
#define DZ_ASSERT_IS_NULL(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::IsNull(__VA_ARGS__))
#define DZ_ASSERT_IS_NOT_NULL(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::IsNotNull(__VA_ARGS__))
#define DZ_ASSERT_THROW_EXCEPTION(...) DZ_ASSERT_DISABLED(::DarozEzud::Assert::ThrowException(__VA_ARGS__))
#endif

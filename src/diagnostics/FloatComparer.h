#pragma once
// Compares floats with a tolerance, absolute (|a - b| <= error) or relative to the larger magnitude.
#include <concepts>

#include "diagnostics/IEqualityComparer.h"

namespace DarozEzud {

class FloatComparer final : public IEqualityComparer<float> {
 public:
  static constexpr float kEpsilon = 0.00001f;
  // kEpsilon, absolute.
  static const FloatComparer s_ComparerWithDefaultTolerance;

  // kEpsilon, absolute.
  FloatComparer() : FloatComparer(kEpsilon, false) {}
  FloatComparer(float error, bool relative) : m_Error(error), m_Relative(relative) {}
  // kEpsilon with the tolerance kind given. Only a real bool selects this one, so that FloatComparer(0.01)
  // is a tolerance and not a truth value.
  template <class B>
    requires std::same_as<B, bool>
  explicit FloatComparer(B relative) : FloatComparer(kEpsilon, relative) {}
  // Absolute.
  explicit FloatComparer(float error) : FloatComparer(error, false) {}

  bool Equals(const float& a, const float& b) const override;
  // The comparer's own hash, whatever the value: values within the tolerance of each other must hash
  // alike, and no value-derived hash can promise that.
  int GetHashCode(const float& value) const override;

  // |actual - expected| <= error.
  static bool AreEqual(float expected, float actual, float error);
  // Equal values, or |(actual - expected) / m| <= error with m the larger of |expected| and |actual|.
  static bool AreEqualRelative(float expected, float actual, float error);

  float Error() const { return m_Error; }
  bool Relative() const { return m_Relative; }

 private:
  float m_Error;
  bool m_Relative;
};

inline const FloatComparer FloatComparer::s_ComparerWithDefaultTolerance{};

}  // namespace DarozEzud

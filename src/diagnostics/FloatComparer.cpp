/*
 * Tests floats for equality within a tolerance: the mode stored in the comparer picks the absolute
 * or the relative test, and a difference exactly at the tolerance still counts as equal.
 */
#include "diagnostics/FloatComparer.h"

#include <cmath>
#include <functional>

namespace DarozEzud {

bool FloatComparer::Equals(const float& a, const float& b) const {
  return m_Relative ? AreEqualRelative(a, b, m_Error) : AreEqual(a, b, m_Error);
}

int FloatComparer::GetHashCode(const float& /*value*/) const {
  return static_cast<int>(std::hash<const void*>{}(this));
}

bool FloatComparer::AreEqual(float expected, float actual, float error) {
  return std::fabs(actual - expected) <= error;
}

bool FloatComparer::AreEqualRelative(float expected, float actual, float error) {
  // Catches 0 against 0 as well, where the division below would give NaN and compare unequal.
  if (expected == actual) return true;
  const float absExpected = std::fabs(expected);
  const float absActual = std::fabs(actual);
  const float largest = absActual > absExpected ? absActual : absExpected;
  return std::fabs((actual - expected) / largest) <= error;
}

}  // namespace DarozEzud

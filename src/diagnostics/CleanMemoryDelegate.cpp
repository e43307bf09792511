/*
 * Forwards calls and comparisons to a shared target; a delegate without one does nothing when
 * called and equals only another empty delegate.
 */
#include "diagnostics/CleanMemoryDelegate.h"

namespace DarozEzud {

CleanMemoryDelegate::CleanMemoryDelegate(Function function) {
  if (function) _target = std::make_shared<FunctionTarget>(function);
}

void CleanMemoryDelegate::operator()() const {
  if (_target) _target->Call();
}

bool CleanMemoryDelegate::FunctionTarget::Same(const Target& other) const {
  // The cast gives null for another kind of target, which therefore compares unequal.
  const auto* target = dynamic_cast<const FunctionTarget*>(&other);
  return target && target->function == function;
}

bool operator==(const CleanMemoryDelegate& a, const CleanMemoryDelegate& b) {
  if (!a._target || !b._target) return !a._target && !b._target;
  return a._target->Same(*b._target);
}

}  // namespace DarozEzud

#pragma once
// Decides whether two values of T count as equal, for checks that compare with a caller's own rule
// (a float tolerance, a case-insensitive name).
namespace DarozEzud {

template <class T>
class IEqualityComparer {
 public:
  virtual ~IEqualityComparer() = default;
  virtual bool Equals(const T& x, const T& y) const = 0;
  virtual int GetHashCode(const T& obj) const = 0;
};

}  // namespace DarozEzud

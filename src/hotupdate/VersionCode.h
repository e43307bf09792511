#pragma once
// The three-part version number MaxVer.MidVer.MinVer of resources and packages, as the file list stores
// it: its ordering code, its text form, parsing from a version file and the neighbouring versions a hot
// update steps through.
#include <cstdint>
#include <string>
#include <string_view>

#include "util/NrbfRecord.h"

namespace DarozEzud {

struct VersionCode {
  static constexpr std::string_view ClassName = "DarozEzud.VersionCode";

  std::int32_t MaxVer = 0;
  std::int32_t MidVer = 0;
  std::int32_t MinVer = 0;

  // 0.0.0.
  VersionCode() = default;
  VersionCode(std::int32_t maxVer, std::int32_t midVer, std::int32_t minVer)
      : MaxVer(maxVer), MidVer(midVer), MinVer(minVer) {}
  // A new version from its text form (see Init); 0 where the text gives no number.
  explicit VersionCode(std::string_view text) { Init(text); }

  // Reads "MaxVer.MidVer.MinVer" (white space around the numbers and further parts are accepted). On a
  // missing or malformed number one fatal line is logged; the numbers read before it keep their new
  // values and the others keep their old ones.
  void Init(std::string_view text);

  // MaxVer * 1000000 + MidVer * 1000 + MinVer; orders versions while MidVer and MinVer stay below 1000.
  // Like the 32-bit integer it is stored as, it wraps for MaxVer above 2147.
  std::int32_t Code() const;
  // "{MaxVer}.{MidVer}.{MinVer}".
  std::string ToString() const;

  // Each gives a new version; this one is left as it is.
  VersionCode NextMinVersion() const;
  VersionCode LastMinVersion() const;  // never below MinVer 0
  VersionCode NextMidVersion() const;  // MinVer is kept, not reset
  VersionCode GetCurBase() const;      // the first hot update of this package

  template <class V>
  void Fields(V& v) {
    v("MaxVer", MaxVer);
    v("MidVer", MidVer);
    v("MinVer", MinVer);
  }
};

}  // namespace DarozEzud

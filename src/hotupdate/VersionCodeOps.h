#pragma once
// The text of the version a client has before any version file, and the package/hot-update comparisons
// of two versions.
#include "hotupdate/VersionCode.h"

namespace DarozEzud {

class VersionCodeDefine {
 public:
  static constexpr const char* Default = "0.0.0";
};

class VersionCodeExpand {
 public:
  // A package ("mother") version: no hot update on top of it.
  static bool IsMother(const VersionCode& versionCode) { return versionCode.MinVer == 0; }
  // True when `other` has the greater third number.
  static bool MinGreater(const VersionCode& versionCode, const VersionCode& other) {
    return versionCode.MinVer < other.MinVer;
  }
  // True when `other` has the greater second number.
  static bool MidGreater(const VersionCode& versionCode, const VersionCode& other) {
    return versionCode.MidVer < other.MidVer;
  }
};

}  // namespace DarozEzud

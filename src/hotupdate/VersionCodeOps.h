#pragma once
// What a version number can do: its ordering code, its text form, parsing from a version file, the
// neighbouring versions a hot update steps through, and the package/hot-update comparisons.
#include <cstdint>
#include <string>
#include <string_view>

#include "hotupdate/FileVersionData.h"
#include "hotupdate/VersionCode.h"

namespace DarozEzud {

class VersionCodeDefine {
 public:
  static constexpr const char* Default = "0.0.0";
};

// A new version from its text form (see Init); 0.0.0 where the text gives no number.
VersionCode ParseVersionCode(std::string_view text);

// Reads "MaxVer.MidVer.MinVer" (white space around the numbers and further parts are accepted). On a
// missing or malformed number one fatal line is logged; the numbers read before it keep their new
// values and the others keep their old ones.
void Init(VersionCode& version, std::string_view text);

// MaxVer * 1000000 + MidVer * 1000 + MinVer; orders versions while MidVer and MinVer stay below 1000.
// Like the 32-bit integer it is stored as, it wraps for MaxVer above 2147.
std::int32_t Code(const VersionCode& version);

// "{MaxVer}.{MidVer}.{MinVer}".
std::string ToString(const VersionCode& version);

// Each gives a new version; the argument is left as it is.
VersionCode NextMinVersion(const VersionCode& version);
VersionCode LastMinVersion(const VersionCode& version);  // never below MinVer 0
VersionCode NextMidVersion(const VersionCode& version);  // MinVer is kept, not reset
VersionCode GetCurBase(const VersionCode& version);      // the first hot update of this package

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

// True when the file is the one shipped in the installed package (its version is a package version).
// An entry without a version is not.
bool InitPackage(const FileVersionData& data);

// "{Name} {Version} {Size} {MD5}", a diagnostic line.
std::string ToString(const FileVersionData& data);

}  // namespace DarozEzud

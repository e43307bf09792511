#pragma once
// The pass phrase and salt that key enciphered bundle files. Both are build settings
// (DZ_AB_PASSWORD, DZ_AB_SALT): a file enciphered under one pair reads only under the same pair, so
// whatever writes such files and whatever reads them must be built alike.
#include <string>

namespace DarozEzud {

class AbKeyHelper {
 public:
  static const std::string& Password();
  static const std::string& Salt();
};

}  // namespace DarozEzud

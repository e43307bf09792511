#pragma once
// Checks the code modules a version would run before that version is committed: they are read from
// the version's bundles where they lie before the commit (staged downloads, the patch folder, the
// installed package) and judged as the code loader would judge them, so that a version whose code
// would be refused never replaces one that starts.
#include <functional>
#include <string>

namespace DarozEzud {

class ReleaseCodeCheck {
 public:
  // The file bundle `name` would be opened from in the new version, or empty when it lists none.
  using Locate = std::function<std::string(const std::string& name)>;

  // True when every code module the version holds would be accepted, or the version holds no bundled
  // code; otherwise false with `reason` set (the refusal itself is logged by the signature check).
  static bool Accept(const Locate& locate, std::string* reason);
};

}  // namespace DarozEzud

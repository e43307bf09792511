#include "assets/AbKeyHelper.h"

// Written by the build from its settings DZ_AB_PASSWORD and DZ_AB_SALT.
#include "AbKeySettings.h"

namespace DarozEzud {

const std::string& AbKeyHelper::Password() {
  static const std::string password = DZ_AB_PASSWORD;
  return password;
}

const std::string& AbKeyHelper::Salt() {
  static const std::string salt = DZ_AB_SALT;
  return salt;
}

}  // namespace DarozEzud

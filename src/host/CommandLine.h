#pragma once
// The host options every program accepts: where the package and the persistent data are, which device
// to pose as (screen, safe area, orientation, network, platform) and the frame rate.
//
//   --data DIR            the package's data folder           --persistent DIR   persistent-data folder
//   --streaming DIR       streaming-assets folder             --resources DIR    built-in resources folder
//   --screen WxH          screen size in pixels               --safe-area x,y,w,h  safe area in pixels
//   --orientation portrait|landscape                          --network none|carrier|lan
//   --frame-rate N        target frames per second            --platform NAME    (Android, IPhonePlayer, ...)
//   --answer ok|cancel    answer prompts without asking       --notch yes|no     the notch query's answer
//   --sdk-init ok|fail[:CODE[:MESSAGE]]   --sdk-device verified|unverified|error[:CODE[:MESSAGE]]
//   --sdk-stop-after SECONDS              --ad ready|notready|fail[:CODE[:MESSAGE]]
//   --ad-show rewarded|skipped|error|fail[:CODE[:MESSAGE]]   the publisher SDK stand-in's answers
//
// Values follow the option as the next argument or after "=" (--screen=1080x2400).
#include <string>
#include <vector>

#include "host/platform/Exception.h"

namespace Host {

// A host option with a missing or malformed value; the message names the option.
class CommandLineError : public Exception {
 public:
  CommandLineError(std::string option, const std::string& message);
  const std::string& option() const { return _option; }

 private:
  std::string _option;
};

class CommandLine {
 public:
  // Applies the host options and returns the other arguments in order, the program name first, for the
  // program's own parser. Everything after "--" is passed through untouched (the "--" included).
  // Throws CommandLineError; nothing is applied when any option is bad.
  static std::vector<std::string> Apply(int argc, const char* const* argv);
  // Usage lines for the host options, for a program's --help.
  static std::string Help();
};

}  // namespace Host

/*
 * Turns host options into changes to the posed device, the folders and the publisher SDK's
 * answers, and hands the other arguments back. Apply looks each option up in kOptions and calls
 * its parser, which checks the value and returns an Action holding the converted result. The
 * actions run after the last argument has been read, so a CommandLineError from a parser leaves
 * the host's settings as they were. A new option must therefore validate in its parser and change
 * state only in the action it returns.
 */
#include "host/CommandLine.h"

#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "host/platform/AndroidBridge.h"
#include "host/platform/Application.h"
#include "host/ui/EventSystem.h"
#include "host/platform/PublisherSdk.h"
#include "host/assets/Resources.h"
#include "host/platform/Screen.h"

namespace Host {
namespace {

// Converts the whole of `text` or nothing: std::from_chars stops at the first character it can't
// use, so "12px" yields 12 with `end` before the "px" and is refused. Leading spaces, a plus sign,
// empty text and values outside T's range give nullopt as well.
template <class T>
std::optional<T> Number(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Splits `text` at every `separator`.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    // Empty pieces are kept, so "1,,2" gives three parts and empty text gives one. The parts are
    // views into `text` and last only as long as its characters do.
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

using Action = std::function<void()>;

// Shared by the folder options, which differ in the setter passed as `apply`. The value is
// captured by copy because the action runs after Apply's loop has dropped its own string. Only
// emptiness is checked: "--data=" is refused, but the path is not looked up.
Action Folder(const std::string& option, const std::string& value, void (*apply)(std::string)) {
  if (value.empty()) throw CommandLineError(option, "expects a folder");
  return [apply, value] { apply(value); };
}

Action ScreenSize(const std::string& option, const std::string& value) {
  std::string_view text(value);
  // Cuts at the first x of either case: "1080x2400" gives x = 4, width 1080 and height 2400. In
  // "10x20x30" the second piece is "20x30", which Number refuses.
  size_t x = text.find_first_of("xX");
  auto width = x == std::string_view::npos ? std::nullopt : Number<int>(text.substr(0, x));
  auto height = x == std::string_view::npos ? std::nullopt : Number<int>(text.substr(x + 1));
  if (!width || !height || *width < 1 || *height < 1) {
    throw CommandLineError(option, "expects WIDTHxHEIGHT in whole pixels, such as 1080x2400, not '" + value + "'");
  }
  return [w = *width, h = *height] { Screen::SetResolution(w, h, true); };
}

Action SafeArea(const std::string& option, const std::string& value) {
  auto parts = Split(value, ',');
  float numbers[4] = {};
  bool valid = parts.size() == 4;
  for (size_t i = 0; valid && i < 4; ++i) {
    auto number = Number<float>(parts[i]);
    // The >= 0 test also turns away NaN, which from_chars can produce for floats, because
    // comparing it with 0 gives false.
    valid = number && *number >= 0;
    if (valid) numbers[i] = *number;
  }
  if (!valid) throw CommandLineError(option, "expects x,y,width,height in pixels, such as 0,0,1080,2300, not '" + value + "'");
  return [area = Rect{numbers[0], numbers[1], numbers[2], numbers[3]}] { Screen::set_safeArea(area); };
}

Action Orientation(const std::string& option, const std::string& value) {
  ScreenOrientation orientation;
  if (value == "portrait") {
    orientation = ScreenOrientation::Portrait;
  } else if (value == "landscape") {
    orientation = ScreenOrientation::LandscapeLeft;
  } else {
    throw CommandLineError(option, "expects portrait or landscape, not '" + value + "'");
  }
  return [orientation] { Screen::set_orientation(orientation); };
}

Action Network(const std::string& option, const std::string& value) {
  NetworkReachability reachability;
  if (value == "none") {
    reachability = NetworkReachability::NotReachable;
  } else if (value == "carrier") {
    reachability = NetworkReachability::ReachableViaCarrierDataNetwork;
  } else if (value == "lan") {
    reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  } else {
    throw CommandLineError(option, "expects none, carrier or lan, not '" + value + "'");
  }
  return [reachability] { Application::set_internetReachability(reachability); };
}

Action FrameRate(const std::string& option, const std::string& value) {
  auto rate = Number<int>(value);
  if (!rate || *rate < -1 || *rate > 1000) {
    throw CommandLineError(option, "expects frames per second from 1 to 1000, or -1 for the default, not '" + value + "'");
  }
  return [rate = *rate] { Application::set_targetFrameRate(rate); };
}

Action Platform(const std::string& option, const std::string& value) {
  RuntimePlatform platform;
  if (!ParsePlatform(value, platform)) {
    throw CommandLineError(option, "expects a platform name such as Android, IPhonePlayer, LinuxPlayer or "
                                   "WindowsEditor, not '" + value + "'");
  }
  return [platform] { Application::set_platform(platform); };
}

Action Answer(const std::string& option, const std::string& value) {
  PromptAnswer answer;
  if (value == "ok") {
    answer = PromptAnswer::Ok;
  } else if (value == "cancel") {
    answer = PromptAnswer::Cancel;
  } else {
    throw CommandLineError(option, "expects ok or cancel, not '" + value + "'");
  }
  return [answer] { EventSystem::set_autoAnswer(answer); };
}

Action Notch(const std::string& option, const std::string& value) {
  bool notch;
  if (value == "yes") {
    notch = true;
  } else if (value == "no") {
    notch = false;
  } else {
    throw CommandLineError(option, "expects yes or no, not '" + value + "'");
  }
  return [notch] { AndroidBridge::set_hasNotch(notch); };
}

// "fail", "fail:CODE" or "fail:CODE:MESSAGE" (the message may hold colons); false when `value` is not so.
bool Failure(std::string_view value, SdkError& error) {
  // A bare "fail" leaves `error` untouched, so the caller's preset code and message stay in force.
  if (value == "fail") return true;
  if (!value.starts_with("fail:")) return false;
  std::string_view rest = value.substr(5);
  size_t colon = rest.find(':');
  // For "fail:7:a:b", `rest` is "7:a:b" and its first colon is at 1, so the code is 7 and the
  // message "a:b". For "fail:7" `colon` is npos, substr takes all of `rest` as the code, and the
  // preset message is kept. "fail:" has an empty code and is refused; `error` is written only once
  // the code has parsed.
  auto code = Number<int>(rest.substr(0, colon));
  if (!code) return false;
  error.code = *code;
  if (colon != std::string_view::npos) error.message = std::string(rest.substr(colon + 1));
  return true;
}

Action SdkInit(const std::string& option, const std::string& value) {
  // Seeds the error from PublisherSdkSettings(), not from the live settings. The action writes
  // both fields, so in "--sdk-init fail:7 --sdk-init ok" the second option also puts the seeded
  // error back.
  SdkError error = PublisherSdkSettings().initError;
  if (value != "ok" && !Failure(value, error)) {
    throw CommandLineError(option, "expects ok or fail[:CODE[:MESSAGE]], not '" + value + "'");
  }
  const bool succeeds = value == "ok";
  return [succeeds, error] {
    PublisherSdk::settings().initSucceeds = succeeds;
    PublisherSdk::settings().initError = error;
  };
}

Action SdkDevice(const std::string& option, const std::string& value) {
  SdkDeviceStatus status;
  SdkError error = PublisherSdkSettings().deviceStatusError;
  if (value == "verified") {
    status = SdkDeviceStatus::Verified;
  } else if (value == "unverified") {
    status = SdkDeviceStatus::Unverified;
  } else if (value == "error" || (value.starts_with("error:") && Failure("fail" + value.substr(5), error))) {
    // Reached for a bare "error" or one with details, which are respelled for Failure:
    // "error:12:x" is parsed as "fail:12:x". Failure copies the message, so nothing points into
    // that temporary string.
    status = SdkDeviceStatus::Error;
  } else {
    throw CommandLineError(option, "expects verified, unverified or error[:CODE[:MESSAGE]], not '" + value + "'");
  }
  return [status, error] {
    PublisherSdk::settings().deviceStatus = status;
    PublisherSdk::settings().deviceStatusError = error;
  };
}

Action SdkStopAfter(const std::string& option, const std::string& value) {
  auto seconds = Number<double>(value);
  if (!seconds || *seconds < 0) throw CommandLineError(option, "expects a number of seconds, not '" + value + "'");
  return [seconds = *seconds] { PublisherSdk::settings().antiAddictionStopAfter = seconds; };
}

Action AdLoad(const std::string& option, const std::string& value) {
  AdLoadOutcome outcome;
  SdkError error = PublisherSdkSettings().adLoadError;
  if (value == "ready") {
    outcome = AdLoadOutcome::Ready;
  } else if (value == "notready") {
    outcome = AdLoadOutcome::NotReady;
  } else if (Failure(value, error)) {
    outcome = AdLoadOutcome::Fail;
  } else {
    throw CommandLineError(option, "expects ready, notready or fail[:CODE[:MESSAGE]], not '" + value + "'");
  }
  return [outcome, error] {
    PublisherSdk::settings().adLoad = outcome;
    PublisherSdk::settings().adLoadError = error;
  };
}

Action AdShow(const std::string& option, const std::string& value) {
  AdShowOutcome outcome;
  SdkError error = PublisherSdkSettings().adShowError;
  if (value == "rewarded") {
    outcome = AdShowOutcome::Rewarded;
  } else if (value == "skipped") {
    outcome = AdShowOutcome::Skipped;
  } else if (value == "error") {
    // "error" takes no details here, so "error:5" is refused; codes and messages belong to the
    // "fail" form, a separate outcome.
    outcome = AdShowOutcome::VideoError;
  } else if (Failure(value, error)) {
    outcome = AdShowOutcome::Fail;
  } else {
    throw CommandLineError(option, "expects rewarded, skipped, error or fail[:CODE[:MESSAGE]], not '" + value + "'");
  }
  return [outcome, error] {
    PublisherSdk::settings().adShow = outcome;
    PublisherSdk::settings().adShowError = error;
  };
}

Action DataFolder(const std::string& o, const std::string& v) { return Folder(o, v, &Application::set_dataPath); }
Action PersistentFolder(const std::string& o, const std::string& v) {
  return Folder(o, v, &Application::set_persistentDataPath);
}
Action StreamingFolder(const std::string& o, const std::string& v) {
  return Folder(o, v, &Application::set_streamingAssetsPath);
}
Action ResourcesFolder(const std::string& o, const std::string& v) { return Folder(o, v, &Resources::SetRoot); }

using Parser = Action (*)(const std::string& option, const std::string& value);

// Names are matched in full, dashes included. Help and the list in the header are written out
// separately, so a row added here needs a line in both.
constexpr std::pair<std::string_view, Parser> kOptions[] = {
    {"--data", DataFolder},        {"--persistent", PersistentFolder}, {"--streaming", StreamingFolder},
    {"--resources", ResourcesFolder}, {"--screen", ScreenSize},         {"--safe-area", SafeArea},
    {"--orientation", Orientation}, {"--network", Network},             {"--frame-rate", FrameRate},
    {"--platform", Platform},      {"--answer", Answer},               {"--notch", Notch},
    {"--sdk-init", SdkInit},       {"--sdk-device", SdkDevice},        {"--sdk-stop-after", SdkStopAfter},
    {"--ad", AdLoad},              {"--ad-show", AdShow},
};

// Null means the name is not a host option; Apply then leaves the argument to the program instead
// of reporting an error.
Parser Find(std::string_view option) {
  for (const auto& [name, parser] : kOptions) {
    if (name == option) return parser;
  }
  return nullptr;
}

}  // namespace

// The base is initialised before _option, so the message is built while `option` still holds its
// text, and the move comes after.
CommandLineError::CommandLineError(std::string option, const std::string& message)
    : Exception(option + ": " + message), _option(std::move(option)) {}

std::vector<std::string> CommandLine::Apply(int argc, const char* const* argv) {
  std::vector<std::string> rest;
  std::vector<Action> actions;
  if (argc > 0) rest.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--") {
      for (; i < argc; ++i) rest.emplace_back(argv[i]);
      break;
    }
    // The first "=" separates name and value, so "--data=/a=b" gives "/a=b". Without one, `equals`
    // is npos and substr returns the whole argument as the name.
    size_t equals = argument.find('=');
    std::string option = argument.substr(0, equals);
    Parser parser = Find(option);
    if (!parser) {
      // Passed on whole, with any "=value" part. A value in the next argument is examined by
      // itself on the next turn, so "--level 3" arrives as two entries.
      rest.push_back(std::move(argument));
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value whatever it looks like, even "--" or another
      // option's name; ++i keeps the loop from reading it again.
      value = argv[++i];
    } else {
      throw CommandLineError(option, "needs a value");
    }
    actions.push_back(parser(option, value));
  }
  // Runs in command-line order, so when an option is repeated its last value is applied last.
  for (auto& action : actions) action();
  return rest;
}

std::string CommandLine::Help() {
  return "Host options:\n"
         "  --data DIR                      the package's data folder\n"
         "  --persistent DIR                the persistent-data folder (settings, patches, logs)\n"
         "  --streaming DIR                 the streaming-assets folder\n"
         "  --resources DIR                 the built-in resources folder\n"
         "  --screen WxH                    screen size in pixels\n"
         "  --safe-area x,y,w,h             safe area in pixels, origin bottom-left\n"
         "  --orientation portrait|landscape\n"
         "  --network none|carrier|lan      network reachability\n"
         "  --frame-rate N                  target frames per second (-1: platform default)\n"
         "  --platform NAME                 Android, IPhonePlayer, LinuxPlayer, WindowsEditor, ...\n"
         "  --answer ok|cancel              answer every prompt so, without asking\n"
         "  --notch yes|no                  what the Android layer's notch query answers\n"
         "  --sdk-init ok|fail[:CODE[:MSG]] how the publisher SDK's initialisation ends\n"
         "  --sdk-device verified|unverified|error[:CODE[:MSG]]  the device's real-name status\n"
         "  --sdk-stop-after SECONDS        the anti-addiction stop, this long after the SDK initialised\n"
         "  --ad ready|notready|fail[:CODE[:MSG]]  how rewarded-video advertisement loads end\n"
         "  --ad-show rewarded|skipped|error|fail[:CODE[:MSG]]  how showing an advertisement ends\n";
}

}  // namespace Host

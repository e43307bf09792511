/*
 * Turns a fatal signal or an uncaught exception into a text report in a folder under the
 * persistent data path, then lets the process end as it would have without the reporter.
 * EnableUncaughtExceptionHandler copies the settings into fixed buffers and installs both
 * handlers; OnFatalSignal and OnTerminate flush the console, claim g_reportWritten and hand what
 * they know to WriteReport. The report text is formatted by hand into stack buffers and sent with
 * write, because a signal handler may use neither the heap nor stdio. Afterwards EarlierReports
 * lists the files and Acknowledge moves a handled one aside.
 */
#include "host/platform/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "host/platform/Application.h"
#include "host/platform/Console.h"
#include "host/platform/StackTrace.h"

namespace Host {
namespace {

namespace fs = std::filesystem;

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
// Must hold the whole call chain of OnFatalSignal, including the path of over 4 KB in
// OpenReportFile and the 128 frame pointers in WriteReport.
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 128;
constexpr const char* kFolderName = "CrashReports";
constexpr const char* kSeenFolderName = "seen";

// Settings, guarded by g_lock on the normal path. The handlers read only the fixed buffers below, which
// are written while the handlers are not installed or under the lock before they are.
std::mutex g_lock;
std::string g_appId;
// Empty until Init or the first enabling fills it; ReportFolder then answers with the default
// instead.
std::string g_folder;
bool g_initialized = false;
bool g_enabled = false;
std::atomic<bool> g_debug{false};

// What the handlers read: plain buffers, as a signal handler may not allocate.
char g_folderBuffer[4096];
char g_appIdBuffer[512];
std::atomic<bool> g_reportWritten{false};
// Indexed in step with kSignals: entry i is the action that kSignals[i] had before the handlers
// were installed.
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
void* g_altStack = nullptr;

// Cuts text that is too long and still ends it with a zero: a 512-byte buffer keeps at most 511
// characters. The size must be at least 1.
void Copy(char* buffer, size_t size, const std::string& text) {
  const size_t length = std::min(size - 1, text.size());
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// Async-signal-safe output to the report file and, in debug mode, standard error.
class ReportOut {
 public:
  // A failed open arrives here as -1 and is skipped, so the report can still go to the other
  // target. There is room for two descriptors.
  void Add(int fd) {
    if (fd >= 0) _fds[_count++] = fd;
  }
  int count() const { return _count; }
  int fd(int i) const { return _fds[i]; }

  void Text(const char* text) { Bytes(text, std::strlen(text)); }
  void Bytes(const char* data, size_t size) {
    for (int i = 0; i < _count; ++i) {
      size_t done = 0;
      while (done < size) {
        ssize_t n = ::write(_fds[i], data + done, size - done);
        // An interrupted write is retried and a short one continues from where it stopped. Other
        // failures give up on this descriptor, while the next one still gets the full text.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    }
  }
  // Collects digits from the last to the first, pads them to the width and reverses them:
  // Number(7, 2) collects 7, then 0, and writes 07. The width does not count the sign.
  void Number(long long value, int width = 0) {
    char digits[24];
    int length = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
      digits[length++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (length < width) digits[length++] = '0';
    if (negative) digits[length++] = '-';
    char text[24];
    for (int i = 0; i < length; ++i) text[i] = digits[length - 1 - i];
    Bytes(text, static_cast<size_t>(length));
  }
  void Hex(std::uintptr_t value) {
    char text[2 + sizeof(value) * 2];
    int length = 0;
    text[length++] = '0';
    text[length++] = 'x';
    bool started = false;
    for (int shift = static_cast<int>(sizeof(value) * 8) - 4; shift >= 0; shift -= 4) {
      const unsigned digit = static_cast<unsigned>((value >> shift) & 0xF);
      // Skips leading zeros but keeps the last digit, so 0 is written as 0x0 and 42 as 0x2a.
      if (digit == 0 && !started && shift != 0) continue;
      started = true;
      text[length++] = "0123456789abcdef"[digit];
    }
    Bytes(text, static_cast<size_t>(length));
  }

 private:
  int _fds[2] = {-1, -1};
  int _count = 0;
};

// Calendar date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(long long days, long long& year, unsigned& month, unsigned& day) {
  // Shifts the origin to 1 March of year 0, so that a leap day is the last day of its counted
  // year. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of the
  // year, month index 10, which comes out as 1970-01-01.
  days += 719468;
  // Rounds down for days before the origin too, where plain division would round towards zero and
  // make dayOfEra negative.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  // Index 0 is March, so 10 and 11 are January and February; they belong to the next calendar
  // year, hence the extra 1 in the year below.
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

struct Stamp {
  long long year;
  unsigned month, day, hour, minute, second;
};

// UTC time worked out by hand, since the library's calendar functions are not on the list of calls
// allowed in a signal handler.
Stamp Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long seconds = now.tv_sec;
  // Rounds down before 1970 as well: second -1 gives day -1 and second 86399 of that day,
  // 23:59:59.
  const long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const long long secondOfDay = seconds - days * 86400;
  Stamp stamp{};
  CivilFromDays(days, stamp.year, stamp.month, stamp.day);
  stamp.hour = static_cast<unsigned>(secondOfDay / 3600);
  stamp.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
  stamp.second = static_cast<unsigned>(secondOfDay % 60);
  return stamp;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGABRT: return "SIGABRT (abort)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    default: return "signal";
  }
}

// Opens a new report file "crash-YYYYMMDD-HHMMSS-PID[-N].txt" in the report folder; -1 when it cannot.
int OpenReportFile() {
  const Stamp stamp = Now();
  char path[sizeof g_folderBuffer + 64];
  // The first try has no suffix, the later ones add -1 to -9.
  for (int attempt = 0; attempt < 10; ++attempt) {
    size_t length = 0;
    auto append = [&](const char* text) {
      while (*text && length + 1 < sizeof path) path[length++] = *text++;
    };
    // Expects a value of zero or more, as the digits come straight from the remainder.
    auto number = [&](long long value, int width) {
      char digits[24];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value > 0);
      while (count < width) digits[count++] = '0';
      while (count > 0 && length + 1 < sizeof path) path[length++] = digits[--count];
    };
    append(g_folderBuffer);
    append("/crash-");
    // Fixed widths with the year first make text order equal time order, which EarlierReports
    // relies on when it sorts.
    number(stamp.year, 4);
    number(stamp.month, 2);
    number(stamp.day, 2);
    append("-");
    number(stamp.hour, 2);
    number(stamp.minute, 2);
    number(stamp.second, 2);
    append("-");
    number(getpid(), 0);
    if (attempt > 0) {
      append("-");
      number(attempt, 0);
    }
    append(".txt");
    path[length] = '\0';
    // O_EXCL makes the open fail if the name is taken, so an existing report is not overwritten.
    // Only that failure leads to another try; a missing folder, for example, returns -1 at once.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes one report. `signal` is 0 for an uncaught exception, described by `exceptionType` and
// `exceptionWhat`. Async-signal-safe when both texts are null.
void WriteReport(int signal, const siginfo_t* info, const char* exceptionType, const char* exceptionWhat) {
  ReportOut out;
  // An empty folder buffer means no file; the report can then still go to standard error in debug
  // mode.
  const int file = g_folderBuffer[0] ? OpenReportFile() : -1;
  out.Add(file);
  if (g_debug.load()) out.Add(STDERR_FILENO);
  if (out.count() == 0) return;

  const Stamp stamp = Now();
  out.Text("Crash report\napp id: ");
  out.Text(g_appIdBuffer);
  out.Text("\nprocess: ");
  out.Number(getpid());
  out.Text("  thread: ");
  out.Number(static_cast<long long>(syscall(SYS_gettid)));
  out.Text("\ntime: ");
  out.Number(stamp.year, 4);
  out.Text("-");
  out.Number(stamp.month, 2);
  out.Text("-");
  out.Number(stamp.day, 2);
  out.Text(" ");
  out.Number(stamp.hour, 2);
  out.Text(":");
  out.Number(stamp.minute, 2);
  out.Text(":");
  out.Number(stamp.second, 2);
  out.Text(" UTC\nreason: ");
  if (signal != 0) {
    out.Text("signal ");
    out.Number(signal);
    out.Text(" ");
    out.Text(SignalName(signal));
    // For these signals si_addr holds the address of the fault; an abort carries no such address.
    if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL)) {
      out.Text(" at address ");
      out.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
      out.Text(" (code ");
      out.Number(info->si_code);
      out.Text(")");
    }
  } else {
    out.Text("uncaught exception ");
    out.Text(exceptionType ? exceptionType : "of unknown type");
    if (exceptionWhat) {
      out.Text(": ");
      out.Text(exceptionWhat);
    }
  }
  out.Text("\nbacktrace:\n");
  void* frames[kMaxFrames];
  const int depth = backtrace(frames, kMaxFrames);
  // This variant writes straight to the descriptor, whereas backtrace_symbols would allocate its
  // result.
  for (int i = 0; i < out.count(); ++i) backtrace_symbols_fd(frames, depth, out.fd(i));
  out.Text("end of report\n");
  if (file >= 0) {
    // Pushes the report to the disk before the process goes down.
    fsync(file);
    ::close(file);
  }
}

void RestoreSignals() {
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
}

void RestoreSignal(int signal) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
  }
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  // One report per crash: a fault while the report is written, or the abort that ends an uncaught
  // exception already reported, goes straight on to the previous handler.
  Console::FlushAfterCrash();
  // The exchange lets a single caller see false, even when two threads crash at once.
  if (!g_reportWritten.exchange(true)) WriteReport(signal, info, nullptr, nullptr);
  RestoreSignal(signal);
  // The signal is blocked while this handler runs; it arrives again when the handler returns (a fault
  // also repeats its instruction), now with the previous handling, and ends the process as it would have.
  raise(signal);
}

// Runs as a terminate handler rather than a signal handler, so it may build strings and rethrow to
// learn about the exception.
void OnTerminate() {
  Console::FlushAfterCrash();
  if (!g_reportWritten.exchange(true)) {
    std::string type;
    std::string what;
    bool hasWhat = false;
    // Works for types outside std::exception too: a thrown int gets a type name but no message.
    // With no exception in flight, both texts stay empty and the report says "of unknown type".
    if (std::type_info* thrown = abi::__cxa_current_exception_type()) type = Demangle(thrown->name());
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        what = error.what();
        hasWhat = true;
      } catch (...) {
      }
    }
    WriteReport(0, nullptr, type.empty() ? nullptr : type.c_str(), hasWhat ? what.c_str() : nullptr);
  }
  // The abort that follows is this crash, not another one.
  RestoreSignal(SIGABRT);
  // A terminate handler is not supposed to return; the abort below ends the process if there was
  // none or it returns anyway.
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

std::string DefaultFolder() { return (fs::path(Application::persistentDataPath()) / kFolderName).string(); }

}  // namespace

// May come before or after enabling. When the handlers are already on, the folder is created and
// its buffer refreshed here; otherwise enabling does that later.
void CrashReporter::Init(const std::string& appId) {
  std::lock_guard guard(g_lock);
  g_appId = appId;
  g_folder = DefaultFolder();
  g_initialized = true;
  Copy(g_appIdBuffer, sizeof g_appIdBuffer, g_appId);
  if (g_enabled) {
    std::error_code error;
    fs::create_directories(g_folder, error);
    Copy(g_folderBuffer, sizeof g_folderBuffer, g_folder);
  }
}

bool CrashReporter::initialized() {
  std::lock_guard guard(g_lock);
  return g_initialized;
}

std::string CrashReporter::appId() {
  std::lock_guard guard(g_lock);
  return g_appId;
}

// Stored in an atomic because WriteReport reads it inside a handler, where taking g_lock could
// deadlock.
void CrashReporter::SetDebugMode(bool on) { g_debug.store(on); }

bool CrashReporter::debugMode() { return g_debug.load(); }

// A second call while enabled changes nothing; otherwise g_previous would record our own handler
// and the restored signal would come back to it. Buffers, unwinder and stack are prepared before
// the first sigaction, as a crash may come right after it.
void CrashReporter::EnableUncaughtExceptionHandler() {
  std::lock_guard guard(g_lock);
  if (g_enabled) return;
  if (g_folder.empty()) g_folder = DefaultFolder();
  std::error_code error;
  fs::create_directories(g_folder, error);
  Copy(g_folderBuffer, sizeof g_folderBuffer, g_folder);
  Copy(g_appIdBuffer, sizeof g_appIdBuffer, g_appId);
  // Lets a report be written again after the handlers were disabled and enabled anew.
  g_reportWritten.store(false);

  // The first backtrace loads the unwinder, which allocates: do it now, not inside a handler.
  void* frames[4];
  backtrace(frames, 4);

  // Mapped once and kept when the handlers are disabled, so enabling again reuses it.
  if (!g_altStack) {
    void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) g_altStack = stack;
  }
  if (g_altStack) {
    stack_t alternate{};
    alternate.ss_sp = g_altStack;
    alternate.ss_size = kAltStackSize;
    // Gives the calling thread a separate stack for handlers marked SA_ONSTACK, so that a stack
    // overflow there still leaves room to report.
    sigaltstack(&alternate, nullptr);
  }
  struct sigaction action{};
  action.sa_sigaction = &OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_previousTerminate = std::set_terminate(&OnTerminate);
  g_enabled = true;
}

// Puts back the terminate handler and the signal actions saved on enabling; folder, app id and
// alternate stack stay for the next time.
void CrashReporter::DisableUncaughtExceptionHandler() {
  std::lock_guard guard(g_lock);
  if (!g_enabled) return;
  std::set_terminate(g_previousTerminate);
  g_previousTerminate = nullptr;
  RestoreSignals();
  g_enabled = false;
}

bool CrashReporter::handlerEnabled() {
  std::lock_guard guard(g_lock);
  return g_enabled;
}

std::string CrashReporter::ReportFolder() {
  std::lock_guard guard(g_lock);
  return g_folder.empty() ? DefaultFolder() : g_folder;
}

// Must not hold g_lock itself: ReportFolder takes it, and std::mutex is not recursive.
std::vector<std::string> CrashReporter::EarlierReports() {
  std::vector<std::string> reports;
  std::error_code error;
  // A missing folder sets the error and yields an empty list; an error on the way ends the walk
  // with the reports found so far. Subfolders are not entered, so acknowledged reports no longer
  // appear.
  for (fs::directory_iterator it(ReportFolder(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Kept apart from the loop's error, so that one entry whose status cannot be read does not end
    // the walk.
    std::error_code statusError;
    if (it->is_regular_file(statusError) && name.starts_with("crash-") && name.ends_with(".txt")) {
      reports.push_back(it->path().string());
    }
  }
  // The names start with the time of the crash.
  std::sort(reports.begin(), reports.end());
  return reports;
}

// Moves the report into "seen" beside it, creating that folder when needed. Returns false if the
// folder cannot be made or the move fails, for instance because the report is already gone.
bool CrashReporter::Acknowledge(const std::string& reportPath) {
  const fs::path report(reportPath);
  const fs::path seen = report.parent_path() / kSeenFolderName;
  std::error_code error;
  fs::create_directories(seen, error);
  if (error) return false;
  fs::rename(report, seen / report.filename(), error);
  return !error;
}

}  // namespace Host

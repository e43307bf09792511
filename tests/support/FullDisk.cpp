/*
 * Runs a test body in a forked child that has a private mount namespace with a small tmpfs in it,
 * so a disk can really run full without touching the rest of the system. The child enters the
 * namespace, mounts, fills the disk if asked and only then calls the body; an empty string means
 * success at each step. The text of the first problem goes back through a pipe and the kind of
 * outcome through the exit code, which the parent turns into a pass, a failure or a skip.
 */
#include "FullDisk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace DzTest {

namespace {

// The child's exit code when no file system could be mounted.
constexpr int kCannotMount = 77;

// The flush matters: the text reaches the file only then, so a refusal by the kernel shows up in
// this result.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A private mount namespace in which this process may mount: as root directly, otherwise as root of a
// new user namespace mapped onto the caller's ids.
std::string EnterMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    // The ids are read before unshare, because inside a new user namespace they have no mapping
    // yet and would read as the overflow id.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // The kernel accepts a gid_map from an unprivileged process only after setgroups is denied, so
    // this order is needed. For uid 1000 the map line is "0 1000 1": one id, 0 inside, standing
    // for 1000 outside.
    if (!WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      return "cannot map the user namespace's ids";
    }
  }
  // Mounts may be shared with the parent namespace; without this the tmpfs could appear outside
  // the child.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mount --make-rprivate /: ") + std::strerror(errno);
  }
  return {};
}

// Mounts a small tmpfs at `dir`, full unless told otherwise.
std::string MountFullDisk(const std::string& dir, const char* size, bool full) {
  const std::string options = std::string("size=") + size;
  if (::mount("dz-full", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("mount tmpfs: ") + std::strerror(errno);
  }
  return full ? FillUp(dir) : std::string();
}

}  // namespace

std::string FillUp(const std::string& dir) {
  const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return std::string("open filler: ") + std::strerror(errno);
  const std::vector<char> block(4096, 'f');
  // A short write takes the last free space, and the next call then fails and ends the loop.
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Saved at once, since close() may change errno.
  const int error = errno;
  ::close(fd);
  if (error != ENOSPC) return std::string("filling the disk ended with: ") + std::strerror(error);
  return {};
}

void OnFullDisk(const std::string& dir, const std::function<std::string()>& body, const char* size, bool full) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::string problem = EnterMountNamespace();
    if (problem.empty()) problem = MountFullDisk(dir, size, full);
    int code = kCannotMount;
    if (problem.empty()) {
      // The body runs in a copy of the process, so changes to memory and gtest failures recorded
      // there never reach the parent; only the returned text does.
      problem = body();
      code = problem.empty() ? 0 : 1;
    }
    (void)!::write(fds[1], problem.data(), problem.size());
    ::_exit(code);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  // Reads to the end of the pipe before waiting for the child, since a report larger than the
  // pipe's buffer would otherwise block both.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status) << " ("
                                 << ::strsignal(WTERMSIG(status)) << ")";
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "no small file system to fill here: " << report;
  EXPECT_EQ(WEXITSTATUS(status), 0) << report;
}


}  // namespace DzTest

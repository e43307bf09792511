#pragma once
// A full disk for a test: the test's body runs in a child process with a small tmpfs of its own
// mounted at a folder, filled up before the body unless told otherwise. The child's exit carries the
// body's verdict back; the test is skipped, with the reason, where nothing may be mounted (mounting
// needs root, or a user namespace where the system allows one).
#include <functional>
#include <string>

namespace DzTest {

// Fills the file system at `dir` to the last block, as `dd if=/dev/zero` would (into `dir`/filler);
// empty when it ended full, otherwise what went wrong.
std::string FillUp(const std::string& dir);

// Runs `body` in a child on a tmpfs of `size` at `dir`, full unless `full` is false. The body returns
// what went wrong, empty when all held.
void OnFullDisk(const std::string& dir, const std::function<std::string()>& body, const char* size = "256k",
                bool full = true);

}  // namespace DzTest

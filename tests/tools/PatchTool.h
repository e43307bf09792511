#pragma once
// Runs the built dz-patch as a child process and keeps what it printed, for the tool's tests.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace DarozEzud::PatchTool {

inline const std::string kPatch = std::string(DZ_BINARY_DIR) + "/tools/patch/dz-patch";

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline ToolRun Patch(const std::string& arguments) {
  ToolRun run;
  FILE* pipe = ::popen((kPatch + " " + arguments + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace DarozEzud::PatchTool

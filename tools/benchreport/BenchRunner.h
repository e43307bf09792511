#pragma once
// Runs one benchmark program as a child process, passing its output through as it comes and
// keeping it for the report; a program that runs past its time is stopped.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "ResultRow.h"

namespace DarozEzud {

struct BenchRun {
  std::string output;  // everything the program wrote to its standard output
  ProgramExit exit;
  double seconds = 0;
};

class BenchRunner {
 public:
  // Runs `program` with `arguments`. Its standard output is copied to `echo` as it arrives; its
  // standard error goes where ours goes. With a timeout above zero the program is killed once it has
  // run that long.
  static BenchRun Run(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::seconds timeout, std::ostream& echo);
};

}  // namespace DarozEzud

#pragma once
// The load one device puts on a resource server that is down: a client starting its version check
// against a server that answers every request with an error, for a stretch of outage time. The
// retry waits are measured on a clock that runs `speedUp` times faster than real time, so that a
// five-minute outage takes seconds; every request is still a real one over loopback.
#include <string>

namespace DzTest {

struct OutageFigure {
  long requests = 0;
  int seconds = 0;
  double perMinute = 0;
};

// Runs the outage in this process in `persistentFolder` and prints one line with the figure.
OutageFigure MeasureOutage(int seconds, const std::string& persistentFolder, int speedUp = 50);

}  // namespace DzTest

# One smoke run of a benchmark program (cmake -DPROGRAM=... -P SmokeRun.cmake): the shortest measuring
# time and one repetition; it must end with status 0 and print at least one result line.
execute_process(COMMAND ${PROGRAM} --benchmark_min_time=0.001 --benchmark_repetitions=1
  RESULT_VARIABLE _status OUTPUT_VARIABLE _output ERROR_VARIABLE _errors)
string(REGEX MATCHALL "(^|\n)result\t[^\n]*" _results "${_output}")
list(LENGTH _results _count)
if(NOT _status EQUAL 0 OR _count EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with status ${_status} and printed ${_count} result line(s)\n"
    "--- standard output:\n${_output}\n--- standard error:\n${_errors}")
endif()
message(STATUS "${PROGRAM}: ${_count} result line(s)")

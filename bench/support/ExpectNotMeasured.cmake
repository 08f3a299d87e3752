# cmake -DPROGRAM=<bench> [-DASSETS=<dir>] -P ExpectNotMeasured.cmake
# Runs a benchmark program that cannot measure (ASSETS, when given, becomes SKARVEL_ASSETS) and
# passes only when it exits with status 1 and names what was not measured: a run that exits 0, or
# that crashes, fails.
if(DEFINED ASSETS)
  set(ENV{SKARVEL_ASSETS} "${ASSETS}")
endif()
execute_process(COMMAND "${PROGRAM}" --benchmark_min_time=0.01 --benchmark_repetitions=1
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "expected exit status 1 from a run that measured nothing, got '${status}'")
endif()
if(NOT err MATCHES "not measured: ")
  message(FATAL_ERROR "the run did not say what was not measured")
endif()

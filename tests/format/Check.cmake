# Every tracked C++ file is formatted: `cmake -DSOURCE_DIR=... -DCLANG_FORMAT=... -P Check.cmake`
# runs `clang-format --dry-run -Werror` (the repository's .clang-format) and names the files that
# differ. Outside a git checkout the C++ files of the source folders are checked instead.
cmake_minimum_required(VERSION 3.25)
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "clang-format not found (scripts/bootstrap installs it)")
endif()
find_program(GIT git)
set(files)
if(GIT AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT} ls-files -- "*.cpp" "*.h"
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE listed
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ls-files failed")
  endif()
  string(REPLACE "\n" ";" files "${listed}")
else()
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/server/*.cpp
       ${SOURCE_DIR}/server/*.h ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h
       ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/fuzz/*.cpp
       ${SOURCE_DIR}/fuzz/*.h)
endif()
if(NOT files)
  message(FATAL_ERROR "no C++ files found under ${SOURCE_DIR}")
endif()
# One run over every file; clang-format names each file that differs in its messages.
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc OUTPUT_QUIET
                ERROR_VARIABLE messages)
set(differ)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "(^|\n)[^\n:]+:[0-9]+:[0-9]+: (error|warning):" hits "${messages}")
  foreach(hit ${hits})
    string(REGEX REPLACE "^\n?([^:]+):.*" "\\1" f "${hit}")
    list(APPEND differ ${f})
  endforeach()
  list(REMOVE_DUPLICATES differ)
  if(NOT differ)
    message(FATAL_ERROR "clang-format failed:\n${messages}")
  endif()
endif()
list(LENGTH files checked)
if(differ)
  list(JOIN differ "\n  " text)
  message(FATAL_ERROR "not formatted (run clang-format -i on them):\n  ${text}")
endif()
message(STATUS "${checked} files formatted")

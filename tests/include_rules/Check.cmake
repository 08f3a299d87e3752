# The include rules bind: run as `cmake -DSOURCE_DIR=... -DBUILD_DIR=... [-DCONFIG=...] -P Check.cmake`.
#
# 1. A module that includes a header of a module it does not link fails to build (the violation
#    probe), while the same module including what it links builds (the allowed probe).
# 2. No file of the tree is compiled with a root that shows every module at once (the source
#    folder, src/ or server/ itself); roots are the staged <build>/include/<module> folders.
# 3. No source under src/ or server/ climbs out of its folder with a relative "../" include, which
#    would bypass the roots.
cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE_DIR BUILD_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not set")
  endif()
endforeach()
set(config_args)
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
set(failures)

# 1. The probes. Their headers must exist, or "not found" would prove nothing.
foreach(header src/net/WebSocketUrl.h src/match/Constants.h src/engine/Log.h src/schema/Buffers.h)
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    message(FATAL_ERROR "probe header ${header} is gone: point the probes at another one")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} ${config_args}
                        --target skarvel_include_probe_violation
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  list(APPEND failures "the violation probe built: a module sees net/ without linking skarvel_net")
elseif(NOT out MATCHES "net/WebSocketUrl\\.h: No such file or directory")
  list(APPEND failures "the violation probe failed for another reason:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} ${config_args}
                        --target skarvel_include_probe_allowed
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  list(APPEND failures "the allowed probe did not build:\n${out}")
endif()

# 2. The roots every compiled file of the tree gets.
set(db ${BUILD_DIR}/compile_commands.json)
if(NOT EXISTS ${db})
  message(FATAL_ERROR "${db} missing (CMAKE_EXPORT_COMPILE_COMMANDS is on for the tree)")
endif()
file(READ ${db} commands)
string(REGEX MATCHALL "(-I|-isystem )[^ \"]+" flags "${commands}")
list(REMOVE_DUPLICATES flags)
foreach(flag ${flags})
  string(REGEX REPLACE "^(-I|-isystem )" "" dir "${flag}")
  string(REGEX REPLACE "/+$" "" dir "${dir}")
  if(dir STREQUAL SOURCE_DIR OR dir STREQUAL "${SOURCE_DIR}/src" OR
     dir STREQUAL "${SOURCE_DIR}/server")
    list(APPEND failures "compiled with the shared root ${dir}")
  endif()
endforeach()

# 3. Relative includes that leave their folder.
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
                          ${SOURCE_DIR}/server/*.h ${SOURCE_DIR}/server/*.cpp)
foreach(f ${sources})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  if(lines)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    list(APPEND failures "${rel} includes through \"../\": ${lines}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "include rules broken:\n${text}")
endif()
message(STATUS "include rules hold: the violation probe fails, the allowed probe and the tree build")

# Installs the build tree BUILD into a fresh prefix PREFIX and checks the installed copy:
# the programs, assets (the sound set among them), desktop entry and icon are in their places; the installed client reads
# the station below its own prefix (a damaged copy there is the one it complains about), and
# with the copy intact it runs headless. Run with cmake -DBUILD=... -DPREFIX=... -P.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(assets ${PREFIX}/share/skarvel/assets)
foreach(f bin/skarvel bin/skarvel-server share/skarvel/assets/station.json
          share/skarvel/assets/Configs/TasksConfig.bin
          share/skarvel/assets/Configs/SabotagesConfig.bin
          share/skarvel/assets/Sounds/Ambience.wav share/skarvel/assets/Sounds/ButtonClick.wav
          share/applications/skarvel.desktop
          share/icons/hicolor/scalable/apps/skarvel.svg)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(STRINGS ${PREFIX}/share/applications/skarvel.desktop exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=skarvel")
  message(FATAL_ERROR "the desktop entry starts '${exec}', not the installed program")
endif()

set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
unset(ENV{SKARVEL_ASSETS})
file(RENAME ${assets}/station.json ${assets}/station.json.good)
file(WRITE ${assets}/station.json "{ not a station")
execute_process(COMMAND ${PREFIX}/bin/skarvel --headless --frames 2 --prefs ${PREFIX}/prefs
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
file(RENAME ${assets}/station.json.good ${assets}/station.json)
if(rc EQUAL 0 OR NOT err MATCHES "${assets}/station.json")
  message(FATAL_ERROR "the installed client did not read its prefix's station (exit ${rc}): ${err}")
endif()
execute_process(COMMAND ${PREFIX}/bin/skarvel --headless --frames 30 --prefs ${PREFIX}/prefs
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed client failed (exit ${rc}): ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})

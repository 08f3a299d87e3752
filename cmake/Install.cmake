# Where `cmake --install` puts the two programs and what they read, in the usual places below
# the prefix, and the Debian package CPack builds from the same rules:
#   bin/skarvel, bin/skarvel-server
#   share/skarvel/assets/station.json, share/skarvel/assets/Configs/*.bin,
#   share/skarvel/assets/Sounds/*.wav
#   share/applications/skarvel.desktop, share/icons/hicolor/scalable/apps/skarvel.svg
# The programs find the assets from where they run (bin/../share/skarvel/assets), so an installed
# copy works at any prefix and never reads the build tree it came from.
include(GNUInstallDirs)

set(SKARVEL_INSTALL_ASSETS ${CMAKE_INSTALL_DATADIR}/skarvel/assets)
file(RELATIVE_PATH skarvel_assets_from_bin /${CMAKE_INSTALL_BINDIR} /${SKARVEL_INSTALL_ASSETS})
target_compile_definitions(skarvel_sim PRIVATE
                           SKARVEL_INSTALLED_ASSETS_FROM_BIN="${skarvel_assets_from_bin}")

install(TARGETS skarvel skarvel-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/assets/station.json DESTINATION ${SKARVEL_INSTALL_ASSETS})
install(FILES ${CMAKE_BINARY_DIR}/assets/Configs/TasksConfig.bin
              ${CMAKE_BINARY_DIR}/assets/Configs/SabotagesConfig.bin
        DESTINATION ${SKARVEL_INSTALL_ASSETS}/Configs)
install(FILES ${SKARVEL_SOUND_FILES} DESTINATION ${SKARVEL_INSTALL_ASSETS}/Sounds)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/skarvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/skarvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME skarvel)
set(CPACK_PACKAGE_VENDOR "Skarvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Social-deduction game on a space station, with a local server and bots")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY skarvel)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Skarvel developers <skarvel@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries the programs link come from dpkg-shlibdeps; the fonts are looked up
# through fontconfig at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
include(CPack)

if(SKARVEL_TESTS)
  add_test(NAME install_prefix_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-check -P
                   ${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)
endif()

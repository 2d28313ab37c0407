# Installs like a Linux desktop program and builds a Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(SONIVARA_APP_ID org.sonivara.Sonivara)
set(SONIVARA_ICON_SIZES 16 22 24 32 48 64 128 256)

install(TARGETS sonivara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program finds these relative to its own binary (../share/sonivara/resources).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/sonivara/resources)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SONIVARA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SONIVARA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Theme icons are rendered from the program's own icon at build time.
add_executable(sonivara-iconsizes ${PROJECT_SOURCE_DIR}/tools/iconsizes.cpp)
target_link_libraries(sonivara-iconsizes PRIVATE Qt6::Gui)
set_target_properties(sonivara-iconsizes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
set(_icon_stamp ${CMAKE_BINARY_DIR}/icons/stamp)
add_custom_command(OUTPUT ${_icon_stamp}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:sonivara-iconsizes> ${PROJECT_SOURCE_DIR}/resources/Sonivara-Icon
          ${_icon_dir} ${SONIVARA_APP_ID} ${SONIVARA_ICON_SIZES}
  COMMAND ${CMAKE_COMMAND} -E touch ${_icon_stamp}
  DEPENDS sonivara-iconsizes ${PROJECT_SOURCE_DIR}/resources/Sonivara-Icon
  COMMENT "Rendering theme icons")
add_custom_target(sonivara_icons ALL DEPENDS ${_icon_stamp})
install(DIRECTORY ${_icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonivara)
set(CPACK_PACKAGE_VENDOR "Sonivara developers")
set(CPACK_PACKAGE_CONTACT "Sonivara developers <dev@sonivara.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "blind A/B/X listening test for two audio files")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonivara tells whether a small difference between two audio files can really be heard. Drop two files on\
 the window, play A, B and the hidden X as often as you like, and vote whether X is A or B.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The media backend loads at run time through Qt's plugin system, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
include(CPack)

# Installs like a Linux desktop program and builds a Debian package (cpack -G DEB).
include(GNUInstallDirs)

set(SONIVARA_APP_ID org.sonivara.Sonivara)
# Up to the size of the program's own icon (128 x 128); larger ones would only be blown up.
set(SONIVARA_ICON_SIZES 16 22 24 32 48 64 128)

install(TARGETS sonivara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The media engine, which the program loads from its private library folder
# (found relative to its own binary) once its window has painted.
install(TARGETS sonivara-media LIBRARY DESTINATION ${SONIVARA_MODULE_DIR})
# The program finds these relative to its own binary (../share/sonivara/resources).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/sonivara/resources)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SONIVARA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SONIVARA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The manual page and the changelog are shipped compressed, as Debian wants
# them; -n keeps the name and time out of the archive so builds are repeatable.
find_program(SONIVARA_GZIP gzip REQUIRED)
set(_doc_dir ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${_doc_dir}/sonivara.1.gz ${_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/sonivara.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
          ${_doc_dir}
  COMMAND ${SONIVARA_GZIP} -9nf ${_doc_dir}/sonivara.1 ${_doc_dir}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/sonivara.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(sonivara_docs ALL DEPENDS ${_doc_dir}/sonivara.1.gz ${_doc_dir}/changelog.gz)
install(FILES ${_doc_dir}/sonivara.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Theme icons are rendered from the program's own icon at build time.
add_executable(sonivara-iconsizes ${PROJECT_SOURCE_DIR}/tools/iconsizes.cpp)
target_link_libraries(sonivara-iconsizes PRIVATE Qt6::Gui)
set_target_properties(sonivara-iconsizes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(_icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
set(_icon_stamp ${CMAKE_BINARY_DIR}/icons/stamp)
add_custom_command(OUTPUT ${_icon_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_icon_dir}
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
# Debian's control file wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Sonivara tells whether a small difference between two audio files can really\n\
be heard. Drop two files on the window, play A, B and the hidden X as often as\n\
you like, and vote whether X is A or B.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_STRIP_FILES ON)
# Dependencies come from the libraries the program and its media module link
# (FFmpeg and libpulse are the module's). What Qt loads at run time comes with
# those packages too: the platform plugins (xcb, offscreen) and the GIF reader
# with libqt6gui6. packaging/check-deb.sh checks that every library the
# running program maps, its module's too, belongs to a package these
# dependencies pull in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Sound needs a server; either of Debian's PulseAudio servers will do. On a
# Wayland desktop, Qt's Wayland platform lets the program run natively there
# (without it Qt falls back to X11 through Xwayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, qt6-wayland")
# The empty title on Wayland goes through Qt's platform interface, which is
# not part of Qt's stable interface: like Debian's own Qt plugins, the package
# then holds to the Qt it was built with (the release's Qt Core package names it).
if(SONIVARA_WAYLAND)
  find_program(SONIVARA_DPKG_QUERY dpkg-query)
  if(SONIVARA_DPKG_QUERY)
    execute_process(COMMAND ${SONIVARA_DPKG_QUERY} -W -f=\${Provides}\n libqt6core6 libqt6core6t64
      OUTPUT_VARIABLE _qt_provides ERROR_QUIET)
    # Debian 12 calls it qt6-base-abi, Debian 13 qt6-base-private-abi.
    if(_qt_provides MATCHES "(qt6-base(-private)?-abi \\(= [^)]+\\))")
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    endif()
  endif()
endif()
include(CPack)

# Not installed: shows the window in the middle of a test for the metainfo's
# screenshots (tools/screenshots.sh). Built with everything so that it keeps
# up with the window.
add_executable(sonivara-screenshot ${PROJECT_SOURCE_DIR}/tools/screenshot.cpp)
# Beside the program, where the window finds its pictures and icons.
target_link_libraries(sonivara-screenshot PRIVATE sonivara_ui)
add_dependencies(sonivara-screenshot sonivara_resources sonivara_icons)

# Installs like a Linux desktop program; debian/ packages what these rules install.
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
# The changelog and the licence terms are debian/'s, which the Debian package
# build installs itself (SONIVARA_INSTALL_DOCS=OFF).
option(SONIVARA_INSTALL_DOCS "Install the copyright file and the changelog" ON)
find_program(SONIVARA_GZIP gzip REQUIRED)
set(_doc_dir ${CMAKE_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${_doc_dir}/sonivara.1.gz ${_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/sonivara.1 ${PROJECT_SOURCE_DIR}/debian/changelog
          ${_doc_dir}
  COMMAND ${SONIVARA_GZIP} -9nf ${_doc_dir}/sonivara.1 ${_doc_dir}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/sonivara.1 ${PROJECT_SOURCE_DIR}/debian/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(sonivara_docs ALL DEPENDS ${_doc_dir}/sonivara.1.gz ${_doc_dir}/changelog.gz)
install(FILES ${_doc_dir}/sonivara.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(SONIVARA_INSTALL_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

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

# Not installed: draws the pictures of resources/ at a scale, from which
# their "@2x" companions were made (tools/pictures.sh).
add_executable(sonivara-pictures ${PROJECT_SOURCE_DIR}/tools/pictures.cpp)
target_link_libraries(sonivara-pictures PRIVATE Qt6::Gui)
set_target_properties(sonivara-pictures PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# Not installed: shows the window in the middle of a test for the metainfo's
# screenshots (tools/screenshots.sh). Built with everything so that it keeps
# up with the window.
add_executable(sonivara-screenshot ${PROJECT_SOURCE_DIR}/tools/screenshot.cpp)
# Beside the program, where the window finds its pictures and icons.
target_link_libraries(sonivara-screenshot PRIVATE sonivara_ui)
add_dependencies(sonivara-screenshot sonivara_resources sonivara_icons)

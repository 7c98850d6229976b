# Installing like a desktop program: `cmake --install build --prefix P` lays out
#   P/lib/vexal-studio/vexal_studio          the executable
#   P/lib/vexal-studio/data/                 the application module and its assets
#   P/bin/vexal_studio                       a link to the executable, for the PATH
#   P/share/applications/app.vexal.Studio.desktop
#   P/share/icons/hicolor/scalable/apps/app.vexal.Studio.svg
#   P/share/metainfo/app.vexal.Studio.metainfo.xml
# The executable finds the module through its run path ($ORIGIN/data), which follows the link.

include(GNUInstallDirs)

set(VEXAL_RELEASE_DATE "2026-12-16" CACHE STRING "Release date in the AppStream metadata")
set(VEXAL_FULL_VERSION "${PROJECT_VERSION}+${VEXAL_BUILD_NUMBER}")
set(VEXAL_APP_ID "app.vexal.Studio")
set(VEXAL_INSTALL_APPDIR "${CMAKE_INSTALL_LIBDIR}/vexal-studio")
set(VEXAL_INSTALL_EXEC "${CMAKE_INSTALL_FULL_BINDIR}/vexal_studio")

install(TARGETS vexal_studio RUNTIME DESTINATION ${VEXAL_INSTALL_APPDIR})
if(NOT VEXAL_STATIC_MODULE)
  install(TARGETS app LIBRARY DESTINATION ${VEXAL_INSTALL_APPDIR}/data)
endif()
# The fonts are inside the module already.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${VEXAL_INSTALL_APPDIR}/data/assets
        PATTERN fonts EXCLUDE)
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(CREATE_LINK ../${VEXAL_INSTALL_APPDIR}/vexal_studio \"\${_bin}/vexal_studio\" SYMBOLIC)
")

set(_linux ${CMAKE_SOURCE_DIR}/host/linux)
configure_file(${_linux}/${VEXAL_APP_ID}.desktop.in ${CMAKE_BINARY_DIR}/install/${VEXAL_APP_ID}.desktop
               @ONLY)
configure_file(${_linux}/${VEXAL_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/install/${VEXAL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/${VEXAL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_linux}/${VEXAL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_BINARY_DIR}/install/${VEXAL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# libqrencode as the imported target vexal::qrencode: through pkg-config where the system has it
# (Linux distributions), else by searching for its header and library (a Windows build's package
# folders, CMAKE_PREFIX_PATH). VEXAL_QRENCODE_PKG_CONFIG=OFF takes the search even where pkg-config
# would answer, which keeps that path tested on Linux.
option(VEXAL_QRENCODE_PKG_CONFIG "Find libqrencode through pkg-config when available" ON)

if(VEXAL_QRENCODE_PKG_CONFIG)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(VEXAL_QRENCODE QUIET IMPORTED_TARGET GLOBAL libqrencode)
  endif()
endif()

if(TARGET PkgConfig::VEXAL_QRENCODE)
  add_library(vexal::qrencode ALIAS PkgConfig::VEXAL_QRENCODE)
  set(_vexal_qrencode_how "pkg-config")
else()
  find_path(VEXAL_QRENCODE_INCLUDE_DIR qrencode.h)
  find_library(VEXAL_QRENCODE_LIBRARY NAMES qrencode libqrencode qrencoded)
  if(NOT VEXAL_QRENCODE_INCLUDE_DIR OR NOT VEXAL_QRENCODE_LIBRARY)
    message(FATAL_ERROR "libqrencode was not found: install it (Debian: libqrencode-dev) or set "
                        "VEXAL_QRENCODE_INCLUDE_DIR and VEXAL_QRENCODE_LIBRARY")
  endif()
  add_library(vexal::qrencode UNKNOWN IMPORTED GLOBAL)
  set_target_properties(vexal::qrencode PROPERTIES
    IMPORTED_LOCATION ${VEXAL_QRENCODE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VEXAL_QRENCODE_INCLUDE_DIR})
  set(_vexal_qrencode_how "${VEXAL_QRENCODE_LIBRARY}")
endif()
message(STATUS "libqrencode: ${_vexal_qrencode_how}")

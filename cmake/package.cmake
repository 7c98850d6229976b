# The Debian package (scripts/package-deb runs cpack on a build). Library dependencies are found
# by dpkg-shlibdeps from the installed binaries; the programs and plugins the product starts or
# loads by name are declared here.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vexal-studio")
set(CPACK_PACKAGE_VERSION "${VEXAL_FULL_VERSION}")
set(CPACK_PACKAGE_VENDOR "VEXAL")
set(CPACK_PACKAGE_CONTACT "VEXAL <support@vexal.studio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VEXAL Studio: make catalogue pictures with an AI image studio")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens the VEXAL image studio in its own window: sign in with a mobile number, generate\n"
    "catalogue pictures, keep them in the Downloads folder and send them to a phone.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vexal.studio")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The application module is the package's own library beside the executable.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/data")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    # the browser engine's helper process, the window system plugins, the desktop's helpers
    "libqt6webenginecore6-bin, qt6-qpa-plugins, xdg-utils")
# The secret store needs a Secret Service on the session bus; WebP pictures need the plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Only the product: tests, benchmarks and the local stand-in services stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};VexalStudio;ALL;/")
include(CPack)

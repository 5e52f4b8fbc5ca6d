# The Debian package: `cpack -G DEB` in the build folder makes
# kavelo_VERSION_ARCH.deb, its dependencies worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME kavelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The KAVELO developers")
set(CPACK_PACKAGE_CONTACT "The KAVELO developers <kavelo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "GIF picture viewer and cataloguer with the look of a 1990 VGA program")
set(CPACK_PACKAGE_DESCRIPTION
    "KAVELO shows a blue text-mode menu bar, pop-up menus and a pick list of the pictures in a
folder, keeps a catalogue file GIF.DTA with each picture's size, colours and a
description, shows pictures in 256-colour and 16-colour VGA modes with transitions and
slide shows, and prints to an HP PaintJet, to PNG files or through CUPS.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lpdrv prints with lp.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups-client)
include(CPack)

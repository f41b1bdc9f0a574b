# `cpack -G DEB` in the build folder makes brantel_1.0.0_<arch>.deb.
set(CPACK_PACKAGE_NAME brantel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION}.0)
set(CPACK_PACKAGE_VENDOR "The Brantel contributors")
set(CPACK_PACKAGE_CONTACT "The Brantel contributors <brantel-contributors@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://example.org/brantel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop viewer for collision files")
# Line breaks stay: the package's description is read at 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Brantel reads a collision file (.col) record by record and shows a readable
report of every collision object: its spheres, boxes, vertices and faces.
brantel-report prints the same report for scripts and batch work.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link to, with the versions they need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads the SVG support for the window icon as a plugin, which shlibdeps
# cannot see; without it the window just has no icon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6svg6")
# No maintainer scripts: the MIME, desktop entry, icon and manual page caches
# are refreshed by the file triggers of shared-mime-info, desktop-file-utils,
# hicolor-icon-theme and man-db.

include(CPack)

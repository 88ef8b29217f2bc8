# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder after the build.
set(CPACK_PACKAGE_NAME ardune-telemetry)
set(CPACK_PACKAGE_VENDOR "The Ardune ground team")
set(CPACK_PACKAGE_CONTACT "Ardune ground team <ground@ardune.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and decoder for Ardune CubeSat telemetry")
set(CPACK_PACKAGE_DESCRIPTION "\
Ground stations record the downlink of the Ardune CubeSat as KISS capture
files (*.kss). The viewer reads them, decodes every telemetry frame into 100
engineering values (power system, solar panels, batteries, flight computer,
radio counters, heard stations, attitude sensors), shows them record by
record, charts any channel over all records and exports them as CSV.

ardune-decode does the same decoding without a window, for ground-station
pipelines.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: the run-time packages of every shared library the programs link
# (Qt, SQLite, muParser's libmuparser2v5 once a program evaluates derived
# channels), found by dpkg-shlibdeps, so no library is listed by hand. The
# packages to build with are scripts/deps.sh's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)

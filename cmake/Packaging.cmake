# A Debian package of everything `cmake --install` puts in place:
#   cmake --build build/release && cd build/release && cpack -G DEB
# The dependencies are read off the binaries by dpkg-shlibdeps.

set(TARGETSUM_PACKAGE_CONTACT "TargetSum developers <targetsum@localhost>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME targetsum)
set(CPACK_PACKAGE_VENDOR "The TargetSum developers")
set(CPACK_PACKAGE_CONTACT "${TARGETSUM_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find numbers that add up to a target")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "TargetSum looks for records that add up to a target: a column of positive\n"
    "whole numbers, typed, pasted or read from a text, CSV or TSV file. It marks\n"
    "the records of one combination that reaches the target, writes a one-line\n"
    "summary and shows a trace of its working table, which can be saved to a file.\n"
    "The search is a fixed, table-driven procedure rather than a try of every\n"
    "subset. The package holds the Qt window program and targetsum-cli, the same\n"
    "action for the command line.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories owned by the system stay 0755 root:root in the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)

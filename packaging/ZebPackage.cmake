# The Debian package: `cpack -G DEB` in a build tree makes
# zebmail_<version>_<arch>.deb of what `cmake --install` puts under /usr
# (cmake/ZebInstall.cmake), stripped, its manual pages compressed, with the
# maintainer scripts beside this file. Its Depends come from dpkg-shlibdeps on every program, library and
# module it holds, so they are the Debian packages of the libraries those
# link, whatever links them; uucp is recommended (the transport's uux way),
# a mail server suggested (its sendmail way).
#
# CPACK_SET_DESTDIR makes CPack install with DESTDIR and the real prefix, so
# the unit written at install time names /usr/bin/bbsd and not the staging
# directory.
set(ZEB_PACKAGE_MAINTAINER "ZEB Software <zebmail@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zebmail)
set(CPACK_PACKAGE_VENDOR "ZEB Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_manuals.cmake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Internet e-mail for the callers of a graphical BBS")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Internet e-mail for the callers of a graphical BBS
ZEB Mail gives the callers of a graphical bulletin-board system Internet
e-mail through the site's UUCP installation or its mail server. This
package holds bbsd, the BBS server host, with its systemd unit; bbsterm,
the caller's terminal; the site's delivery (zebdeliver) and transport
(zebtransport); the server and terminal modules; and the sysop's tools
zebdump, zebshow and zebextract.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CMAKE_LIBRARY_OUTPUT_DIRECTORY} ${ZEB_MODULE_OUTPUT_DIR})
# adduser: the postinst's way to make the user where systemd-sysusers is not.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "uucp")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "default-mta | mail-transport-agent")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package built from this tree: its control data, its files and its
# maintainer scripts, installed by dpkg into a private root.
if(ZEB_BUILD_TESTS AND TARGET bbsd AND TARGET bbsterm)
  add_test(NAME debian_package
    COMMAND ${PROJECT_SOURCE_DIR}/tests/check_package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
            ${CMAKE_CPACK_COMMAND})
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77)
endif()

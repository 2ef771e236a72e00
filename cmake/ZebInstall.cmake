# What `cmake --install` puts under the prefix:
#
#   bin/                 bbsd, bbsterm, zebdeliver, zebdump, zebextract,
#                        zebshow, zebtransport
#   lib/zebmail/         libalchemw.so, libexlib.so, libzebui.so (the
#                        libraries the modules link to)
#   lib/zebmail/modules/ zebserv.dll, zebterm.dll (what bbsd init copies
#                        into a new site)
#   lib/systemd/system/  bbsd.service, naming bin/bbsd under the prefix
#   lib/sysusers.d/      zebmail.conf: the system user bbs
#   lib/tmpfiles.d/      zebmail.conf: the state directory /var/lib/zebmail
#   share/zebmail/systemd/
#                        the unit's drop-ins for the transport's sendmail
#                        (Exim, Postfix) and uux ways
#   share/man/           bbsd(1), bbsterm(1), zebdeliver(8), zebextract(1),
#                        zebshow(1), zebtransport(8)
#
# Programs find the libraries through RPATH $ORIGIN/../lib/zebmail and the
# modules through $ORIGIN/.., so the tree can move as a whole; no path of
# the build tree stays in an installed file. The unit is the one installed
# file that names an absolute path of the installation, so it is written at
# install time for the prefix the tree is installed under (`cmake --install
# --prefix`, CPack's), whatever prefix the build was configured with. The
# systemd files go to lib/ as systemd looks for them, never to a multiarch
# library directory. The package settings follow (packaging/).
include(GNUInstallDirs)
set(ZEB_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/zebmail)

foreach(library alchemw exlib zebui)
  install(TARGETS ${library} LIBRARY DESTINATION ${ZEB_INSTALL_LIBDIR})
endforeach()
install(TARGETS zebserv zebterm LIBRARY DESTINATION ${ZEB_INSTALL_LIBDIR}/modules)

foreach(program bbsd bbsterm zebdeliver zebdump zebextract zebshow zebtransport)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "\$ORIGIN/../${ZEB_INSTALL_LIBDIR}")
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(ZEB_SYSTEMD_SOURCE ${PROJECT_SOURCE_DIR}/resources/systemd)
set(ZEB_DROPIN_DESTINATION ${CMAKE_INSTALL_DATADIR}/zebmail/systemd)
install(CODE "set(zeb_unit_template \"${ZEB_SYSTEMD_SOURCE}/bbsd.service.in\")
set(zeb_unit_scratch \"${CMAKE_BINARY_DIR}/installed-unit\")
set(zeb_bindir \"${CMAKE_INSTALL_BINDIR}\")
set(zeb_dropindir \"${ZEB_DROPIN_DESTINATION}\")")
install(CODE [[
cmake_path(ABSOLUTE_PATH zeb_bindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE ZEB_BINDIR)
cmake_path(ABSOLUTE_PATH zeb_dropindir BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
           OUTPUT_VARIABLE ZEB_DROPINDIR)
# A scratch directory of its own per destination, so that installs into two
# places at once do not write the same file.
string(MD5 zeb_destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(zeb_unit "${zeb_unit_scratch}/${zeb_destination}/bbsd.service")
configure_file("${zeb_unit_template}" "${zeb_unit}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES "${zeb_unit}")
file(REMOVE_RECURSE "${zeb_unit_scratch}/${zeb_destination}")
]])
install(FILES ${ZEB_SYSTEMD_SOURCE}/zebmail.sysusers DESTINATION lib/sysusers.d RENAME zebmail.conf)
install(FILES ${ZEB_SYSTEMD_SOURCE}/zebmail.tmpfiles DESTINATION lib/tmpfiles.d RENAME zebmail.conf)
install(FILES ${ZEB_SYSTEMD_SOURCE}/transport/uux.conf ${ZEB_SYSTEMD_SOURCE}/transport/sendmail-exim.conf
              ${ZEB_SYSTEMD_SOURCE}/transport/sendmail-postfix.conf
        DESTINATION ${ZEB_DROPIN_DESTINATION})

foreach(page hosts/server/bbsd/bbsd.1 hosts/terminal/bbsterm/bbsterm.1 site/delivery/zebdeliver.8
             site/transport/zebtransport.8 tools/zebextract.1 tools/zebshow.1)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${page})
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\." "" section ${name})
    install(FILES ${PROJECT_SOURCE_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()

include(${PROJECT_SOURCE_DIR}/packaging/ZebPackage.cmake)

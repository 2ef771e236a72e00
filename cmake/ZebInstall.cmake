# What `cmake --install` puts under the prefix:
#
#   bin/                 bbsd, bbsterm, zebdeliver, zebdump, zebextract,
#                        zebshow, zebtransport
#   lib/zebmail/         libalchemw.so, libexlib.so, libzebui.so (the
#                        libraries the modules link to)
#   lib/zebmail/modules/ zebserv.dll, zebterm.dll (what bbsd init copies
#                        into a new site)
#   lib/systemd/system/  bbsd.service
#   share/man/           bbsd(1), bbsterm(1), zebdeliver(8), zebextract(1),
#                        zebshow(1), zebtransport(8)
#
# Programs find the libraries through RPATH $ORIGIN/../lib/zebmail and the
# modules through $ORIGIN/.., so the tree can move as a whole; no path of
# the build tree stays in an installed file.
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

configure_file(${PROJECT_SOURCE_DIR}/resources/systemd/bbsd.service.in
               ${CMAKE_BINARY_DIR}/bbsd.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/bbsd.service DESTINATION ${CMAKE_INSTALL_LIBDIR}/systemd/system)

foreach(page hosts/server/bbsd/bbsd.1 hosts/terminal/bbsterm/bbsterm.1 site/delivery/zebdeliver.8
             site/transport/zebtransport.8 tools/zebextract.1 tools/zebshow.1)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${page})
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\." "" section ${name})
    install(FILES ${PROJECT_SOURCE_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()

# Run by CPack on the staged package before it is built: the manual pages
# compressed as Debian keeps them (gzip -9n: no name or time inside, so the
# same page always makes the same bytes).
file(GLOB_RECURSE zeb_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS zeb_pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE zeb_status)
  if(NOT zeb_status EQUAL 0)
    message(FATAL_ERROR "gzip ${page}: ${zeb_status}")
  endif()
endforeach()

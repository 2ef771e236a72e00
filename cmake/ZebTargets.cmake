# Helpers shared by every CMakeLists.txt of the project.

# zeb_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered with CTest test by test.
function(zeb_add_test name)
  if(NOT ZEB_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# zeb_add_module(<target> FILE <file name> VERSION <description> SOURCES ... LIBS ...)
# A plug-in module: a shared object under the file name the protocol carries
# ("zebserv.dll"), placed in the modules directory, with its version block
# built from the description and embedded in the file.
function(zeb_add_module target)
  cmake_parse_arguments(M "" "FILE;VERSION;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT M_OUTPUT_DIR)
    set(M_OUTPUT_DIR ${ZEB_MODULE_OUTPUT_DIR})
  endif()
  get_filename_component(base ${M_FILE} NAME_WE)
  get_filename_component(ext ${M_FILE} EXT)
  set(block ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  add_custom_command(
    OUTPUT ${block}
    COMMAND zebversion ${M_VERSION} ${block}
    DEPENDS zebversion ${M_VERSION}
    COMMENT "Version block of ${M_FILE}"
    VERBATIM)
  add_library(${target} SHARED ${M_SOURCES} ${block})
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    BUILD_RPATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    INSTALL_RPATH "\$ORIGIN/../lib")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  if(ZEB_BUILD_TESTS)
    # The linked file carries exactly the block of its description, read back
    # through the platform's version calls.
    add_test(NAME ${target}_version_block
      COMMAND zebversion --check ${M_VERSION} $<TARGET_FILE:${target}>)
  endif()
endfunction()

# zeb_add_export_check(<module target> <names...>)
# A test that the module's dynamic symbol table defines each name as it
# stands, undecorated.
function(zeb_add_export_check target)
  if(NOT ZEB_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}_exports
    COMMAND ${PROJECT_SOURCE_DIR}/tests/check_exports.sh $<TARGET_FILE:${target}> ${ARGN})
endfunction()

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
    INSTALL_RPATH "\$ORIGIN/..")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  if(ZEB_BUILD_TESTS)
    # The linked file carries exactly the block of its description, read back
    # through the platform's version calls.
    add_test(NAME ${target}_version_block
      COMMAND zebversion --check ${M_VERSION} $<TARGET_FILE:${target}>)
  endif()
endfunction()

# zeb_add_help_check(<program target>)
# A test that the program answers --help (usage on stdout, exit 0) and
# --version ("<name> (ZEB Mail) <version>", exit 0), and writes nothing on
# stderr for either.
function(zeb_add_help_check target)
  if(NOT ZEB_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}_help_and_version
    COMMAND ${PROJECT_SOURCE_DIR}/tests/check_help_version.sh $<TARGET_FILE:${target}> ${target}
            ${PROJECT_VERSION})
endfunction()

# zeb_add_manual_check(<name> <page>)
# A test that the manual page renders without a single groff warning.
function(zeb_add_manual_check name page)
  find_program(ZEB_GROFF groff)
  if(NOT ZEB_BUILD_TESTS OR NOT ZEB_GROFF)
    return()
  endif()
  add_test(NAME ${name}_manual
    COMMAND sh -c "test -z \"$(\"$0\" -man -ww -z \"$1\" 2>&1)\"" ${ZEB_GROFF} ${page})
endfunction()

# zeb_module_exports(<module target> <names...>)
# The module exports these names, undecorated, and nothing else: a version
# script keeps every other symbol (the modules' C++, the static libraries
# linked in, the template instances) local, and a test checks with nm -D
# that the dynamic symbol table defines exactly these names.
function(zeb_module_exports target)
  list(JOIN ARGN "; " names)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global: ${names};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  if(ZEB_BUILD_TESTS)
    add_test(NAME ${target}_exports
      COMMAND ${PROJECT_SOURCE_DIR}/hosts/check_only_exports.sh $<TARGET_FILE:${target}> ${ARGN})
  endif()
endfunction()

# zeb_add_resources(<target> SCRIPT <file.rc> SYMBOL <name>)
# The target carries the resource tables zebrc compiles from the script and
# the pictures it names: a generated source that includes
# platform/ui/resources.h and defines `extern const zeb::ui::Resources
# <name>;` — at global scope for a bare name, inside its namespaces for a
# qualified one ("zeb::terminal::kResources"). The tables are plain constant
# data, so the target needs no library for them. zebrc reruns when the
# script or any picture it read changes.
function(zeb_add_resources target)
  cmake_parse_arguments(R "" "SCRIPT;SYMBOL" "" ${ARGN})
  if(NOT R_SCRIPT OR NOT R_SYMBOL)
    message(FATAL_ERROR "zeb_add_resources(${target}): SCRIPT and SYMBOL are required")
  endif()
  get_filename_component(script ${R_SCRIPT} ABSOLUTE)
  get_filename_component(script_name ${R_SCRIPT} NAME)
  string(MAKE_C_IDENTIFIER "${R_SYMBOL}" stem)
  set(tables ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}.cpp)
  add_custom_command(
    OUTPUT ${tables}
    COMMAND zebrc --depfile ${tables}.d ${script} ${tables} ${R_SYMBOL}
    DEPENDS zebrc ${script}
    DEPFILE ${tables}.d
    COMMENT "Resources of ${target} from ${script_name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${tables})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

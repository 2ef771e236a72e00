# The fuzz build (option ZEB_FUZZ, preset "fuzz"): every target compiled by
# clang with libFuzzer's coverage instrumentation, AddressSanitizer and
# UndefinedBehaviorSanitizer, so that the modules the fuzz targets load with
# dlopen report their coverage and their faults like the targets themselves.
#
# The sanitizer runtime is the shared one: the modules are shared objects
# linked with --no-undefined, which the static runtime (linked into
# executables only) would leave with undefined __asan_* symbols. Programs
# find it through their RUNPATH.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "ZEB_FUZZ needs clang (libFuzzer): configure with the preset \"fuzz\"")
endif()

execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
  OUTPUT_VARIABLE zeb_asan_runtime
  OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(ZEB_SANITIZER_RUNTIME_DIR "${zeb_asan_runtime}" DIRECTORY)
if(NOT EXISTS "${zeb_asan_runtime}")
  message(FATAL_ERROR "ZEB_FUZZ: no shared ASan runtime (${zeb_asan_runtime}); "
                      "install libclang-rt-14-dev (scripts/setup.sh)")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined -shared-libsan
                 -Wl,-rpath,${ZEB_SANITIZER_RUNTIME_DIR})

# libFuzzer itself (its main), linked as a plain archive after the program's
# objects: the driver's -fsanitize=fuzzer would name libstdc++ before the
# sanitizer runtime.
execute_process(
  COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
  OUTPUT_VARIABLE ZEB_LIBFUZZER
  OUTPUT_STRIP_TRAILING_WHITESPACE)

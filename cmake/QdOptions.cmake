# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(QD_WERROR)
  add_compile_options(-Werror)
endif()
# Structured exceptions are thrown out of signal handlers, so any instruction may throw.
add_compile_options(-fnon-call-exceptions -fasynchronous-unwind-tables)
# Modules must really unload at FreeLibrary: no STB_GNU_UNIQUE symbols (clang never makes them).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()
if(QD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The fuzzing build (clang only): every object carries libFuzzer's coverage hooks; the targets under
# tests/fuzz link its driver. Its bounds on hostile input may be tighter, so that the fuzzer's time
# goes to the grammar rather than to inputs that only multiply text up to a bound.
if(QD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QD_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_compile_definitions(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
endif()
# Modules are linked with every symbol resolved, except under clang's sanitizers: there the
# sanitizer runtime lives in the program that loads the module.
set(QD_NO_UNDEFINED -Wl,--no-undefined)
if(QD_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(QD_NO_UNDEFINED "")
endif()

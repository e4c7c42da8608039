# qd_add_gtest(NAME SOURCES src... [LIBS lib...] [LABELS label...])
# One GoogleTest executable whose cases CTest lists one by one. Sources whose name ends in
# _faults.cpp fault or exhaust memory on purpose: they carry the label "faults", which the
# sanitizer build leaves out.
find_package(GTest REQUIRED)
include(GoogleTest)

function(qd_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(labels ${T_LABELS})
  foreach(src ${T_SOURCES})
    if(src MATCHES "_faults\\.cpp$")
      list(APPEND labels faults)
    endif()
  endforeach()
  # Tests find their fixtures and the built modules through these two folders.
  target_compile_definitions(${name} PRIVATE QD_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             QD_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(labels)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                         PROPERTIES LABELS "${labels}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
endfunction()

# Every tests/<dir>/test_*.cpp becomes an executable of its own linking the given libraries.
function(qd_add_gtests_in_dir prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(src ${srcs})
    get_filename_component(stem ${src} NAME_WE)
    qd_add_gtest(${prefix}_${stem} SOURCES ${src} LIBS ${T_LIBS})
  endforeach()
endfunction()

# Installs BUILD_DIR into PREFIX (emptied first) and runs the installed qdxml-import on a small
# document: it must load its filter and the platform library from the prefix, not from the build.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()

foreach(file bin/qdxml-import lib/libqdplatform.so lib/libqdxml.so lib/ZU32_ZOZ.DLL)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(pair "bin/qdxml-import=$ORIGIN/../lib" "lib/libqdxml.so=$ORIGIN" "lib/ZU32_ZOZ.DLL=$ORIGIN")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 file)
  list(GET pair 1 expected)
  file(READ_ELF ${PREFIX}/${file} RUNPATH runpath)
  if(NOT runpath STREQUAL expected)
    message(FATAL_ERROR "${file} looks for its libraries in '${runpath}', not '${expected}'")
  endif()
endforeach()

file(WRITE ${PREFIX}/doc.xml "<doc><p>installed</p><p>and running</p></doc>")
# Run from elsewhere than the build, with nothing of the build on the library path.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${PREFIX}/bin/qdxml-import
                        --source bytes ${PREFIX}/doc.xml
                WORKING_DIRECTORY ${PREFIX} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed qdxml-import failed (${status}): ${errors}")
endif()
foreach(text "\"installed\\n\"" "\"and running\"")
  string(FIND "${output}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed qdxml-import did not print ${text}:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})

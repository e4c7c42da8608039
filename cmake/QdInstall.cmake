# What `cmake --install` puts under its prefix: the platform library, the filter and the companion
# module in lib/ (the filter finds the companion in its own folder), qdxml-import in bin/ (it finds
# the filter in ../lib, as in the build). Each finds the libraries it links beside itself.
foreach(target qdplatform qdxml qdcompanion)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION lib)
  endif()
endforeach()
if(TARGET qdxml-import)
  set_target_properties(qdxml-import PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS qdxml-import RUNTIME DESTINATION bin)
endif()

# The installed tool, run from a prefix of its own, imports a small document.
if(TARGET qdxml-import AND TARGET qdxml AND TARGET qdcompanion)
  add_test(NAME Install.TheInstalledToolRunsFromItsPrefix
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-test -P ${PROJECT_SOURCE_DIR}/cmake/QdInstallTest.cmake)
endif()

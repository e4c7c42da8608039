# qdxml_core: the filter's code (common/, frame/, model/, import/) without the file that holds the module's
# static objects, DllMain and the exports. libqdxml.so and the tests link it.
file(GLOB_RECURSE QDXML_CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/common/*.cpp
  ${PROJECT_SOURCE_DIR}/frame/*.cpp
  ${PROJECT_SOURCE_DIR}/model/*.cpp
  ${PROJECT_SOURCE_DIR}/import/*.cpp)
list(FILTER QDXML_CORE_SOURCES EXCLUDE REGEX "/frame/module\\.cpp$")
if(QDXML_CORE_SOURCES)
  add_library(qdxml_core STATIC ${QDXML_CORE_SOURCES})
  target_include_directories(qdxml_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(qdxml_core PUBLIC qdplatform)
  # The module exports only its named entries, so none of its own functions can be interposed: the
  # compiler may inline and bind them directly. Calls into the platform library (the DOM's strings,
  # made for every node) go through their resolved address, without a linkage stub.
  target_compile_options(qdxml_core PRIVATE -fno-semantic-interposition -fno-plt)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/frame/module.cpp)
  add_library(qdxml SHARED ${PROJECT_SOURCE_DIR}/frame/module.cpp)
  target_link_libraries(qdxml PRIVATE qdxml_core)
  target_link_options(qdxml PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/frame/qdxml.map ${QD_NO_UNDEFINED})
  set_target_properties(qdxml PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/frame/qdxml.map)
endif()

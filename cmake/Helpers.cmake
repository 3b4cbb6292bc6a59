# Small helpers so that adding a source or test file never needs an edit here:
# each library takes every .cpp of its folders, each test folder becomes one
# GoogleTest executable.
include(GoogleTest)

# project_library(NAME DIRS dir... LIBS lib...)
function(project_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  set(has_cpp ${sources})
  list(FILTER has_cpp INCLUDE REGEX "\\.cpp$")
  if(has_cpp)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    # A layer with no code yet still links, so dependants build.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_LIBS})
  target_compile_definitions(${name} ${scope}
    CORVANEL_VERSION_TEXT="${PROJECT_VERSION}"
    TOLVENIC_VERSION_TEXT="${TOLVENIC_VERSION}")
endfunction()

# project_tests(NAME DIR dir LIBS lib... [GUI])
# GUI tests run on the offscreen platform so they need no display.
function(project_tests name)
  cmake_parse_arguments(ARG "GUI" "DIR" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  if(ARG_GUI)
    target_compile_definitions(${name} PRIVATE TEST_WITH_WIDGETS)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  endif()
  target_compile_definitions(${name} PRIVATE
    TEST_BINARY_DIR="${CMAKE_BINARY_DIR}/bin"
    TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(env "QT_QPA_PLATFORM=offscreen" "LANG=C.UTF-8" "LC_ALL=C.UTF-8")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120)
endfunction()

# project_program(NAME DIR dir LIBS lib...): an executable from the .cpp files of DIR, if any.
function(project_program name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

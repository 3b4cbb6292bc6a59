# Small helpers for the libraries, programs and test folders. A library or program
# names its sources one by one, so the build says what each layer holds and a file
# added to a folder is built only where it is listed; each test folder becomes one
# GoogleTest executable.
include(GoogleTest)

# project_library(NAME SOURCES file... LIBS lib...)
# Files are relative to the calling CMakeLists.txt.
function(project_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "project_library(${name}): unexpected ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(sources ${ARG_SOURCES})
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

# project_tests(NAME DIR dir LIBS lib... [GUI] [TIMEOUT seconds])
# GUI tests run on the offscreen platform so they need no display. TIMEOUT (120 s unless
# given) is only the net for a test that hangs; a suite whose longest test comes near it
# under the sanitizers on a busy machine gives a larger one.
function(project_tests name)
  cmake_parse_arguments(ARG "GUI" "DIR;TIMEOUT" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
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
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# project_program(NAME SOURCES file... LIBS lib...): an executable of the files listed
# (relative to the calling CMakeLists.txt).
function(project_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_SOURCES)
    message(FATAL_ERROR "project_program(${name}): SOURCES file... LIBS lib... expected")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# vantor_library(<folder> [DEPS <targets...>] [PUBLIC_LIBS <libs...>])
# Builds every .cpp of the folder into the static library vantor_<folder>.
function(vantor_library folder)
  cmake_parse_arguments(V "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vantor_${folder} STATIC ${_src})
  if(VANTOR_FUZZ)
    # clang 14 cannot emit coverage for coroutine frames ("Cannot represent a difference
    # across sections"): the fuzz build leaves files with coroutines uninstrumented.
    foreach(f IN LISTS _src)
      file(STRINGS ${f} _co REGEX "co_await|co_yield|co_return" LIMIT_COUNT 1)
      if(_co)
        set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=fuzzer-no-link")
      endif()
    endforeach()
  endif()
  target_include_directories(vantor_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  foreach(dep IN LISTS V_DEPS)
    target_link_libraries(vantor_${folder} PUBLIC vantor_${dep})
  endforeach()
  if(V_LIBS)
    target_link_libraries(vantor_${folder} PUBLIC ${V_LIBS})
  endif()
endfunction()

# CTest timeout (seconds) of each test case, by label: VANTOR_TEST_TIMEOUT_<label>, else
# the default. Sanitizer builds run slower and get three times as long. A folder whose
# cases need more passes vantor_tests(... TIMEOUT <s>).
set(VANTOR_TEST_TIMEOUT_DEFAULT 60)
set(VANTOR_TEST_TIMEOUT_game 120)         # whole client runs against the reference server
set(VANTOR_TEST_TIMEOUT_server_threads 90)
set(VANTOR_TEST_TIMEOUT_loading_threads 90)
set(VANTOR_TEST_TIMEOUT_net_threads 90)

# vantor_tests(<folder> [DEPS <folders...>] [LIBS <libs...>] [LABELS threads] [TIMEOUT <s>])
# One GoogleTest executable per folder from tests/<folder>/*.cpp, labelled by folder.
function(vantor_tests folder)
  cmake_parse_arguments(V "" "TIMEOUT" "DEPS;LIBS;LABELS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${folder} ${_src})
  foreach(dep IN LISTS V_DEPS)
    target_link_libraries(test_${folder} PRIVATE vantor_${dep})
  endforeach()
  target_link_libraries(test_${folder} PRIVATE ${V_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${folder} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(test_${folder} PRIVATE
    VANTOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VANTOR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(VANTOR_SANITIZE)
    target_compile_definitions(test_${folder} PRIVATE VANTOR_SANITIZED=1)
  endif()
  # Discovered tests take one label: the folder, with "_threads" for folders whose
  # tests cross threads (CI runs those under TSan: ctest -L threads).
  set(_label ${folder})
  if("threads" IN_LIST V_LABELS)
    set(_label ${folder}_threads)
  endif()
  # Every test case has a time limit: its folder's, else its label's, else the default;
  # the sanitizer builds run several times slower and get three times as long.
  if(V_TIMEOUT)
    set(_timeout ${V_TIMEOUT})
  elseif(DEFINED VANTOR_TEST_TIMEOUT_${_label})
    set(_timeout ${VANTOR_TEST_TIMEOUT_${_label}})
  else()
    set(_timeout ${VANTOR_TEST_TIMEOUT_DEFAULT})
  endif()
  if(VANTOR_SANITIZE)
    math(EXPR _timeout "${_timeout} * 3")
  endif()
  gtest_discover_tests(test_${folder}
    PROPERTIES LABELS ${_label} TIMEOUT ${_timeout}
    DISCOVERY_TIMEOUT 60)
endfunction()

# vantor_test_scripts(<folder> <Name>)
# Compiles tests/<folder>/scripts/*.cs (with symbols, against the binding assembly) into
# <Name>.dll for test_<folder>, whose sources find it as VANTOR_TEST_SCRIPTS.
function(vantor_test_scripts folder name)
  set(_dll ${CMAKE_CURRENT_BINARY_DIR}/${name}.dll)
  set(_bindings ${CMAKE_BINARY_DIR}/scripts/Vantor.Bindings.dll)
  file(GLOB _cs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/*.cs)
  add_custom_command(OUTPUT ${_dll} ${_dll}.mdb
    COMMAND ${MCS} -nologo -debug -warnaserror -target:library -r:${_bindings} -out:${_dll} ${_cs}
    DEPENDS ${_cs} ${_bindings}
    VERBATIM)
  add_custom_target(${folder}_test_scripts DEPENDS ${_dll})
  add_dependencies(${folder}_test_scripts vantor_bindings_dll)
  add_dependencies(test_${folder} ${folder}_test_scripts)
  target_compile_definitions(test_${folder} PRIVATE VANTOR_TEST_SCRIPTS="${_dll}")
endfunction()

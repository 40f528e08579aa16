# vantor_bindings(<folder> <RegisterFunction> [TARGET <library>])
# Generates the C++ side of the script bindings described by <folder>/bind/*.bind into
# the folder's library: a header <Folder>BindingsGen.h that declares the functions to
# write by hand, the trampolines, and <RegisterFunction>() that registers them with the
# script runtime. The C# side of every folder's tables goes into the one binding
# assembly (scripts/). Folders above script/ are registered by the game's script
# environment; script/'s own at runtime start. TARGET puts them into another library
# than vantor_<folder> (the tools' tables, tools/bind/, go into the tool that serves them).
function(vantor_bindings folder register)
  cmake_parse_arguments(B "" "TARGET" "" ${ARGN})
  if(NOT B_TARGET)
    set(B_TARGET vantor_${folder})
  endif()
  find_program(PYTHON3 python3 REQUIRED)
  file(GLOB _tables CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/bind/*.bind)
  file(GLOB _all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/bind/*.bind)
  set(_refs)
  foreach(t IN LISTS _all)
    list(APPEND _refs --ref ${t})
  endforeach()
  string(SUBSTRING ${folder} 0 1 _first)
  string(TOUPPER ${_first} _first)
  string(SUBSTRING ${folder} 1 -1 _rest)
  set(_header ${_first}${_rest}BindingsGen)
  set(_gen ${CMAKE_CURRENT_BINARY_DIR}/gen)
  add_custom_command(OUTPUT ${_gen}/${_header}.h ${_gen}/${_header}.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gen}
    COMMAND ${PYTHON3} ${PROJECT_SOURCE_DIR}/script/gen_bindings.py cpp ${_gen}/${_header}.h ${_gen}/${_header}.cpp
            --register ${register} ${_refs} ${_tables}
    DEPENDS ${PROJECT_SOURCE_DIR}/script/gen_bindings.py ${_all}
    VERBATIM)
  target_sources(${B_TARGET} PRIVATE ${_gen}/${_header}.cpp)
  target_include_directories(${B_TARGET} PUBLIC ${_gen})
endfunction()

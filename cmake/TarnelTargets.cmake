# Shared helpers for the project's targets.

set(TARNEL_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(tarnel_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

if(TARNEL_SANITIZE)
  add_compile_options(-fsanitize=${TARNEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARNEL_SANITIZE})
endif()

# A static library made of every .cpp below <dir>/src. Includes are written from the
# repository root ("karvel/src/params/...") so the three libraries never shadow each other.
# EXCLUDE names folders below src/ that another target compiles (tarnel's editor application).
function(tarnel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(dir ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/src/${dir}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${TARNEL_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tarnel_warnings(${name})
endfunction()

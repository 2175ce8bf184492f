# Shared helpers for the project's targets.

set(TARNEL_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# The project's own targets warn under -Wall -Wextra -Wshadow; third-party headers (JUCE, the
# plug-in SDKs, GoogleTest, Google Benchmark, spdlog, fmt) come in as system headers and stay
# quiet. TARNEL_WERROR turns our warnings into errors: setup.sh sets it for the release tree, so
# a new warning fails CI there; the checked and Windows trees' compilers and optimisation
# levels warn differently and leave it off.
option(TARNEL_WERROR "Treat warnings in the project's own code as errors" OFF)
function(tarnel_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
    if(TARNEL_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# The code that goes into the plug-in module carries line tables in release builds (GCC's -g1:
# functions and lines, no variables), so tarnel.debug names source lines in crash reports. The
# packaged module is stripped of them, and the code is the same with or without.
function(tarnel_line_tables target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -g1)
  endif()
endfunction()

if(TARNEL_SANITIZE)
  add_compile_options(-fsanitize=${TARNEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARNEL_SANITIZE})
endif()

# The editor's libraries (editor_runtime, wendral, the instrument's pages) are compiled at -O1
# under the sanitizers: instrumented, they take a quarter less time to build than at -O2, and
# their suites draw small windows, so they run as fast. The audio libraries keep -O2 there.
function(tarnel_checked_editor_optimisation target)
  if(TARNEL_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# Unity builds, for the settled libraries (karvel, tarnel, wrapper, editor_runtime, the render
# tool's library) and the test suites (a suite's files are one area); the growing editor
# libraries (wendral, tarnel/src/widgets) are compiled file by file and save their heavy
# headers' cost through precompiled headers only. A unity target compiles its sources in combined translation units of up to
# TARNEL_UNITY_SIZE files (a unity file includes them one after the other), and only files of
# one area share one: an area is a folder such as karvel/src/effects, editor_runtime/src/layout
# with its subfolders, so a new file only ever meets its own area's files.
# Headers and inline code an area shares are then compiled once per group instead of once per
# file, which matters most in the sanitizer trees, where every inline function is instrumented.
# What a new .cpp file must avoid, since it is compiled together with its area's neighbours:
#  - helpers in an anonymous namespace or `static` with a name another file of the area
#    also uses: name them after what they do in this file, or put them in the file's class;
#  - `using namespace` at namespace scope outside a function (it reaches the next files);
#  - macros left defined at the end of the file (#undef them), and system headers that define
#    macros freely (<windows.h>): such a file stays alone (editor_runtime's cursor_control.cpp).
# A file that must stay alone sets SKIP_UNITY_BUILD_INCLUSION on itself, with a comment why
# (for instance one that tests link without the rest of its area, whose files need symbols
# from outside the library: a static library's object now holds the whole group).
# Configure with -DTARNEL_UNITY=OFF to compile every file alone (each file must compile so).
option(TARNEL_UNITY "Compile the sources of each folder in combined translation units" ON)
set(TARNEL_UNITY_SIZE 8 CACHE STRING "Most source files in one unity translation unit")

function(tarnel_unity target)
  if(NOT TARNEL_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  get_filename_component(root ${TARNEL_ROOT} ABSOLUTE)
  # The area of a file: the first three folders of its path in the repository
  # (karvel/src/effects, editor_runtime/src/layout, tests/tarnel/voice), subfolders included.
  set(areas "")
  foreach(source ${sources})
    get_source_file_property(skip ${source} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated ${source} TARGET_DIRECTORY ${target} GENERATED)
    if(skip OR generated OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${target_dir})
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH area ${root} ${folder})
    string(REGEX MATCH "^[^/]*(/[^/]*)?(/[^/]*)?" area "${area}")
    string(MAKE_C_IDENTIFIER "${area}" area)
    list(APPEND areas ${area})
    list(APPEND files_${area} ${source})
  endforeach()
  list(REMOVE_DUPLICATES areas)
  # An area of n files makes ceil(n / TARNEL_UNITY_SIZE) groups of nearly equal size; a file
  # alone in its area is compiled as it is.
  foreach(area ${areas})
    list(LENGTH files_${area} n)
    if(n LESS 2)
      continue()
    endif()
    math(EXPR groups "(${n} + ${TARNEL_UNITY_SIZE} - 1) / ${TARNEL_UNITY_SIZE}")
    set(i 0)
    foreach(source ${files_${area}})
      math(EXPR group "${i} * ${groups} / ${n}")
      math(EXPR i "${i} + 1")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target}
        PROPERTIES UNITY_GROUP "${area}_${group}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Precompiled headers: the test suites share one of GoogleTest (tests/CMakeLists.txt), the
# editor libraries one of JUCE (editor_runtime/CMakeLists.txt).
option(TARNEL_PCH "Precompile the headers most translation units parse" ON)

# GCC 12 loses track of system headers for code inlined from a precompiled header and then
# reports its known false positives inside std::string (a temporary string plus a literal:
# array bounds, string operation overflow and overread); the sanitizer trees check real bounds.
function(tarnel_pch_warnings target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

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
  tarnel_line_tables(${name})
  tarnel_unity(${name})
endfunction()

# Compiler settings shared by every target of the project.
add_library(drl_options INTERFACE)
# No contraction into fused multiply-adds: the DSP kernels are bit-exact
# between their scalar and SSE2 forms and between the two builds.
target_compile_options(drl_options INTERFACE -Wall -Wextra -mcx16 -msse2 -ffp-contract=off)
target_include_directories(drl_options INTERFACE ${PROJECT_SOURCE_DIR}/Sources)
# Source paths in location lines are recorded relative to the source root ("Sources/Core/...").
target_compile_options(drl_options INTERFACE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(DRL_WERROR)
  target_compile_options(drl_options INTERFACE -Werror)
endif()
# Symbols are hidden unless marked for export (the plug-in's entry is). Code
# built for a shared library otherwise treats every function with default
# visibility as replaceable at load time, so the compiler neither inlines nor
# specialises a unit's own functions where the unit calls them.
if(NOT WIN32)
  target_compile_options(drl_options INTERFACE -fvisibility=hidden -fvisibility-inlines-hidden)
endif()
if(DRL_ALLOC_PASSTHROUGH)
  target_compile_definitions(drl_options INTERFACE DRL_ALLOC_PASSTHROUGH=1)
endif()
if(DRL_SANITIZE)
  target_compile_options(drl_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(drl_options INTERFACE -fsanitize=address,undefined)
endif()
if(DRL_FUZZ)
  # The libraries get the fuzzer's coverage instrumentation; only the fuzz
  # targets link libFuzzer itself (-fsanitize=fuzzer, tests/Fuzz).
  target_compile_options(drl_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(drl_options INTERFACE -fsanitize=address,undefined)
endif()
if(DRL_TSAN)
  target_compile_options(drl_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(drl_options INTERFACE -fsanitize=thread)
endif()
if(WIN32)
  target_compile_definitions(drl_options INTERFACE _USE_MATH_DEFINES UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_options(drl_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# lld links in far less time than the default linker, which matters with
# one executable per test program.
if(DRL_LLD AND NOT WIN32)
  find_program(DRL_LLD_PATH ld.lld)
  if(DRL_LLD_PATH)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# Collects the sources of one folder: portable files plus the platform's own sub-folder.
function(drl_collect_sources out dir)
  file(GLOB _files CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    file(GLOB _plat CONFIGURE_DEPENDS ${dir}/Win32/*.cpp)
  else()
    file(GLOB _plat CONFIGURE_DEPENDS ${dir}/Posix/*.cpp)
  endif()
  set(${out} ${_files} ${_plat} PARENT_SCOPE)
endfunction()

# With DRL_UNITY_LIBRARIES a library compiles its sources DRL_UNITY_BATCH_SIZE
# at a time, each batch one source that includes them: the headers are parsed
# once per batch instead of once per file. The sources of a library therefore
# share one namespace scope: file-local helpers (static or in an anonymous
# namespace) need names no other source of their library uses.
function(drl_library_unity target)
  if(DRL_UNITY_LIBRARIES)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${DRL_UNITY_BATCH_SIZE})
    get_target_property(sources ${target} SOURCES)
    drl_sources_alone(${target} ${sources})
  endif()
endfunction()

# drl_sources_alone(<target> <sources>...): with DRL_SOURCES_ALONE (a regular
# expression), each source of a unity batch of the target whose path below
# the source folder matches ("^tests/", "/Win32/") is compiled once more on
# its own, syntax only (cmake/SyntaxOnly.sh), with
# the target's include folders, definitions and options: a source that
# compiles only after the batch-mates before it, say one that lacks an
# include, fails the build. The checks form the target drl_sources_alone.
function(drl_sources_alone target)
  if(NOT DRL_SOURCES_ALONE)
    return()
  endif()
  set(alone "")
  foreach(source ${ARGN})
    get_filename_component(path ${source} ABSOLUTE)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    get_source_file_property(skip ${source} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    if(path MATCHES "${DRL_SOURCES_ALONE}" AND path MATCHES "\\.cpp$" AND NOT skip AND NOT options)
      list(APPEND alone ${source})
    endif()
  endforeach()
  if(NOT alone)
    return()
  endif()
  set(check ${target}Alone)
  add_library(${check} OBJECT ${alone})
  set_target_properties(${check} PROPERTIES UNITY_BUILD OFF
                        CXX_COMPILER_LAUNCHER "sh;${PROJECT_SOURCE_DIR}/cmake/SyntaxOnly.sh")
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${check} PROPERTY ${property} "$<TARGET_PROPERTY:${target},${property}>")
  endforeach()
  if(NOT TARGET drl_sources_alone)
    add_custom_target(drl_sources_alone ALL)
  endif()
  add_dependencies(drl_sources_alone ${check})
endfunction()

# The sources that run in every audio block compile at -O3 in the optimised
# build with debug information (RelWithDebInfo is -O2; Release is -O3 for all).
# Not in the sanitizer, fuzz and unity builds: per-source options would take
# the files out of their unity batches.
function(drl_hot_sources)
  if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT DRL_SANITIZE AND NOT DRL_TSAN AND NOT DRL_FUZZ
     AND NOT DRL_UNITY_LIBRARIES)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -O3)
  endif()
endfunction()

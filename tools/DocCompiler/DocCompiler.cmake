# The document compiler drl-doccompiler and drl_compile_document().
#
# A native build builds the tool from this folder and places it at
#   ${CMAKE_BINARY_DIR}/tools/DocCompiler/drl-doccompiler
# A build given -DDRL_HOST_TOOLS_DIR=<native build>/tools does not build it
# (a cross build must give it; the sanitizer builds of the test script do):
# it imports the tool of that native build, that is
#   ${DRL_HOST_TOOLS_DIR}/DocCompiler/drl-doccompiler
#
# drl_compile_document(<input.xml> <output>) adds a custom command that
# compiles the XML document into <output>. A relative input is taken from the
# current source folder, a relative output from the current binary folder;
# a target must list <output> among its sources or dependencies.
#
# Any CMakeLists.txt may include this file (it is included once); the tool
# target exists from then on.
include_guard(GLOBAL)

set(DRL_DOCCOMPILER_DIR ${CMAKE_CURRENT_LIST_DIR})

if(DRL_HOST_TOOLS_DIR)
  add_executable(drl-doccompiler IMPORTED GLOBAL)
  set_target_properties(drl-doccompiler PROPERTIES
    IMPORTED_LOCATION ${DRL_HOST_TOOLS_DIR}/DocCompiler/drl-doccompiler)
elseif(NOT CMAKE_CROSSCOMPILING)
  find_package(EXPAT REQUIRED)
  add_executable(drl-doccompiler
    ${DRL_DOCCOMPILER_DIR}/Main.cpp
    ${DRL_DOCCOMPILER_DIR}/CXmlCompiler.cpp
    ${DRL_DOCCOMPILER_DIR}/CDocumentWriter.cpp
    ${DRL_DOCCOMPILER_DIR}/CDocumentDecompiler.cpp
    ${DRL_DOCCOMPILER_DIR}/DocumentText.cpp)
  # Compiler flags and warnings of the project; deliberately not drl_core.
  target_link_libraries(drl-doccompiler PRIVATE drl_options EXPAT::EXPAT)
  set_target_properties(drl-doccompiler PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/DocCompiler)
endif()

function(drl_compile_document input output)
  if(NOT TARGET drl-doccompiler)
    message(FATAL_ERROR "drl_compile_document(${input}): no document compiler; "
            "a cross build needs -DDRL_HOST_TOOLS_DIR=<native build>/tools")
  endif()
  get_filename_component(in_path "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out_path "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(out_dir "${out_path}" DIRECTORY)
  # The tool's file path (not its target name) keeps the cross build from
  # running the native tool through the Windows emulator.
  add_custom_command(
    OUTPUT "${out_path}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND "$<TARGET_FILE:drl-doccompiler>" "${in_path}" "${out_path}"
    DEPENDS "${in_path}" drl-doccompiler "$<TARGET_FILE:drl-doccompiler>"
    COMMENT "Compiling document ${input}"
    VERBATIM)
endfunction()

# The factory bank writer drl-factorybank and the bank "FactoryROM.cbf" it
# writes from FactoryBank.txt into the generated resources, where the
# embedding picks it up. Included from Sources/CMakeLists.txt after
# CompileDocuments.cmake (it appends to DRL_GENERATED_RESOURCES).
#
# The writer is built from the preset and bank sources themselves and the
# asset generator's copy of the core files they need, not from drl_core:
# drl_core embeds the bank, so linking it would make the bank depend on
# itself. A build given
# -DDRL_HOST_TOOLS_DIR=<native build>/tools (a cross build, the sanitizer
# builds of the test script) imports the writer of that native build.
include_guard(GLOBAL)

set(DRL_FACTORYBANK_DIR ${CMAKE_CURRENT_LIST_DIR})

if(DRL_HOST_TOOLS_DIR)
  add_executable(drl-factorybank IMPORTED GLOBAL)
  set_target_properties(drl-factorybank PROPERTIES
    IMPORTED_LOCATION ${DRL_HOST_TOOLS_DIR}/FactoryBank/drl-factorybank)
elseif(NOT CMAKE_CROSSCOMPILING)
  set(_src ${PROJECT_SOURCE_DIR}/Sources)
  add_executable(drl-factorybank
    ${DRL_FACTORYBANK_DIR}/Main.cpp
    ${_src}/Audio/CAudioPreset.cpp
    ${_src}/Audio/CAudioPresetBank.cpp
    ${_src}/Audio/ParamStreams.cpp)
  target_include_directories(drl-factorybank PRIVATE ${_src})
  target_link_libraries(drl-factorybank PRIVATE drl_assetgen_runtime)
  set_target_properties(drl-factorybank PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/FactoryBank)
endif()

if(TARGET drl-factorybank)
  set(_bank ${DRL_GENERATED_RESOURCE_DIR}/FactoryROM.cbf)
  # The tool's file path (not its target name) keeps the cross build from
  # running the native tool through the Windows emulator.
  add_custom_command(
    OUTPUT ${_bank}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DRL_GENERATED_RESOURCE_DIR}
    COMMAND "$<TARGET_FILE:drl-factorybank>" ${DRL_FACTORYBANK_DIR}/FactoryBank.txt ${_bank}
    DEPENDS ${DRL_FACTORYBANK_DIR}/FactoryBank.txt drl-factorybank "$<TARGET_FILE:drl-factorybank>"
    COMMENT "Writing the factory bank"
    VERBATIM)
  list(APPEND DRL_GENERATED_RESOURCES ${_bank})
endif()

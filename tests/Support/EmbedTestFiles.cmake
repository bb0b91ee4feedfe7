# Writes a C++ source holding the given files as the resource table
# drl::test::testDocuments, each under its file name and in the blob form of
# the embedded resources (content size as 4 bytes little-endian, then the
# content). Run as a script:
#   cmake -DFILES=<file>|<file>|... -DOUTPUT=<file.cpp> -P EmbedTestFiles.cmake

if(NOT DEFINED OUTPUT)
  message(FATAL_ERROR "EmbedTestFiles.cmake needs OUTPUT")
endif()
string(REPLACE "|" ";" files "${FILES}")

set(names "")
foreach(path ${files})
  get_filename_component(name "${path}" NAME)
  list(APPEND names "${name}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../../tools/ResourceTable.cmake)
drl_write_resource_table(OUTPUT "${OUTPUT}" NAMESPACE drl::test TABLE testDocuments
  GENERATOR "tests/Support/EmbedTestFiles.cmake" NAMES ${names} FILES ${files})

# Compiled test documents: every tests/<Folder>/Data/*.xml is compiled with
# the document compiler and embedded into drl_test_support as the resource
# table drl::test::testDocuments (Support/TestDocuments.h), each under its
# file name. Without a document compiler (a cross build without
# DRL_HOST_TOOLS_DIR) the table is empty and the tests that need it skip.
include(${PROJECT_SOURCE_DIR}/tools/DocCompiler/DocCompiler.cmake)

file(GLOB DRL_TEST_DOCUMENTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/Data/*.xml)
set(DRL_TEST_DOCUMENT_DIR ${CMAKE_BINARY_DIR}/generated/test-documents)
set(DRL_TEST_DOCUMENT_SOURCE ${CMAKE_BINARY_DIR}/generated/TestDocuments.cpp)

set(DRL_COMPILED_TEST_DOCUMENTS "")
if(TARGET drl-doccompiler)
  foreach(doc ${DRL_TEST_DOCUMENTS})
    get_filename_component(doc_name ${doc} NAME)
    drl_compile_document(${doc} ${DRL_TEST_DOCUMENT_DIR}/${doc_name})
    list(APPEND DRL_COMPILED_TEST_DOCUMENTS ${DRL_TEST_DOCUMENT_DIR}/${doc_name})
  endforeach()
endif()

# The list goes to the script with "|" between the files.
string(REPLACE ";" "|" embed_files "${DRL_COMPILED_TEST_DOCUMENTS}")
add_custom_command(
  OUTPUT ${DRL_TEST_DOCUMENT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DFILES=${embed_files} -DOUTPUT=${DRL_TEST_DOCUMENT_SOURCE}
          -P ${CMAKE_CURRENT_LIST_DIR}/EmbedTestFiles.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/EmbedTestFiles.cmake ${PROJECT_SOURCE_DIR}/tools/ResourceTable.cmake ${DRL_COMPILED_TEST_DOCUMENTS}
  COMMENT "Embedding test documents"
  VERBATIM)
target_sources(drl_test_support PRIVATE ${DRL_TEST_DOCUMENT_SOURCE})
if(DRL_COMPILED_TEST_DOCUMENTS)
  set_source_files_properties(${DRL_TEST_DOCUMENT_SOURCE} PROPERTIES
    OBJECT_DEPENDS "${DRL_COMPILED_TEST_DOCUMENTS}")
endif()

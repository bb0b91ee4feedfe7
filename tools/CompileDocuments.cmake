# Compiles the text documents of Gfx/ (every *.xml, sub-folders included)
# with the document compiler, so that the compiled form, not the text, is
# embedded under the document's resource name ("SharedData.xml", ...).
# Included from Sources/CMakeLists.txt before AddEmbeddedResources.cmake: it
# sets DRL_GENERATED_RESOURCE_DIR and DRL_GENERATED_RESOURCES, whose files win
# over the text files of the same relative path in Gfx/.
#
# A cross build needs the compiler of a native build
# (-DDRL_HOST_TOOLS_DIR=<native build>/tools) as soon as Gfx/ holds a document.
file(GLOB_RECURSE DRL_GFX_DOCUMENTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Gfx/*.xml)
set(DRL_GENERATED_RESOURCE_DIR ${CMAKE_BINARY_DIR}/generated/documents)
set(DRL_GENERATED_RESOURCES "")
if(DRL_GFX_DOCUMENTS)
  include(${PROJECT_SOURCE_DIR}/tools/DocCompiler/DocCompiler.cmake)
  foreach(doc ${DRL_GFX_DOCUMENTS})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/Gfx ${doc})
    drl_compile_document(${doc} ${DRL_GENERATED_RESOURCE_DIR}/${relative})
    list(APPEND DRL_GENERATED_RESOURCES ${DRL_GENERATED_RESOURCE_DIR}/${relative})
  endforeach()
endif()

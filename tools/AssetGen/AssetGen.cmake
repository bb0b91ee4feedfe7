# The asset generator drl-assetgen and drl_generate_assets().
#
# A native build builds the tool (with its own copy of the runtime's data
# set readers and writers, since the libraries embed the tool's output; the
# factory bank writer shares that copy) and
# places it at ${CMAKE_BINARY_DIR}/tools/AssetGen/drl-assetgen. A build given
# -DDRL_HOST_TOOLS_DIR imports the tool of that native build instead (a cross
# build must; the sanitizer builds of the test script do, so as not to build
# and run it instrumented).
#
# drl_generate_assets(<output folder> <outputs variable>) adds the custom
# command that writes the 42 graphics files below the output folder (their
# paths relative to it are those below Gfx/) and sets the variable to them.
include_guard(GLOBAL)

set(DRL_ASSETGEN_DIR ${CMAKE_CURRENT_LIST_DIR})

if(DRL_HOST_TOOLS_DIR)
  add_executable(drl-assetgen IMPORTED GLOBAL)
  set_target_properties(drl-assetgen PROPERTIES IMPORTED_LOCATION ${DRL_HOST_TOOLS_DIR}/AssetGen/drl-assetgen)
elseif(NOT CMAKE_CROSSCOMPILING)
  find_package(Freetype REQUIRED)
  set(_src ${PROJECT_SOURCE_DIR}/Sources)
  set(DRL_ASSETGEN_RUNTIME)
  foreach(f Allocator CDualString CDualStringList CErrorList Log CInputStream COutputStream CMemoryReader
            CMemoryWriteBuffer StreamErrors CInputZipStream COutputZipStream ZlibAllocator CDataSet
            CResourceReader CResourceDirectory CFileReader CTreeMap UiScale)
    list(APPEND DRL_ASSETGEN_RUNTIME ${_src}/Core/${f}.cpp)
  endforeach()
  foreach(f CColor CPalette CBrush CBrushSet CImageLayer CImage CImageSet CFont DataSetFields)
    list(APPEND DRL_ASSETGEN_RUNTIME ${_src}/Other/${f}.cpp)
  endforeach()
  # The platform layer embeds nothing generated: the tools link the library's own.
  add_library(drl_assetgen_runtime STATIC EXCLUDE_FROM_ALL ${DRL_ASSETGEN_RUNTIME})
  target_link_libraries(drl_assetgen_runtime PUBLIC drl_platform drl_options ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(drl_assetgen_runtime PUBLIC ${_src})
  add_executable(drl-assetgen
    ${DRL_ASSETGEN_DIR}/Main.cpp ${DRL_ASSETGEN_DIR}/Common.cpp ${DRL_ASSETGEN_DIR}/Raster.cpp
    ${DRL_ASSETGEN_DIR}/Palettes.cpp ${DRL_ASSETGEN_DIR}/Brushes.cpp ${DRL_ASSETGEN_DIR}/Fonts.cpp
    ${DRL_ASSETGEN_DIR}/ImageSets.cpp ${DRL_ASSETGEN_DIR}/EmptyResources.cpp)
  target_link_libraries(drl-assetgen PRIVATE drl_assetgen_runtime Freetype::Freetype)
  set_target_properties(drl-assetgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/AssetGen)
endif()

function(drl_generate_assets out_dir outputs_var)
  if(NOT TARGET drl-assetgen)
    message(FATAL_ERROR "drl_generate_assets: no asset generator; "
            "a cross build needs -DDRL_HOST_TOOLS_DIR=<native build>/tools")
  endif()
  set(outputs ${out_dir}/Brushes/brushes.bs)
  foreach(font base_b base micro_b micro micro-sm_b micro-sm small_b small title_b title)
    list(APPEND outputs ${out_dir}/Fonts/${font}.fnt)
  endforeach()
  foreach(set button buttonab buttonreal checkbox close csurface editbox frame globallight groupcaption
              history instancename knob listoutline palicon popup2 popup ruler screenshots scroller
              shadow shadowhard shadowknob statusbar texture tarvelo)
    list(APPEND outputs ${out_dir}/Imagesets/${set}.is)
  endforeach()
  foreach(palette Blue Default Green Military Red)
    list(APPEND outputs ${out_dir}/Palettes/${palette}.pal)
  endforeach()
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Gfx/src/*)
  set(licence ${PROJECT_SOURCE_DIR}/Gfx/Fonts/LICENSE-DejaVu.txt)
  # The tool's file path keeps the cross build from running it through the
  # Windows emulator.
  add_custom_command(
    OUTPUT ${outputs} ${out_dir}/Fonts/LICENSE-DejaVu.txt
    COMMAND "$<TARGET_FILE:drl-assetgen>" ${PROJECT_SOURCE_DIR}/Gfx/src /usr/share/fonts/truetype/dejavu
            ${licence} ${out_dir}
    DEPENDS ${inputs} ${licence} drl-assetgen "$<TARGET_FILE:drl-assetgen>"
    COMMENT "Generating the graphics files"
    VERBATIM)
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()

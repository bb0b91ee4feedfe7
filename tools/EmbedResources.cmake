# Turns the embedded resource files into a C++ source with one byte array per
# resource (its size as 4 bytes little-endian, then its content) and the table
# of embedded resources, ended by a null row. Run as a script:
#   cmake -DGFX_DIR=<Gfx folder> [-DGENERATED_DIR=<folder>] -DOUTPUT=<file.cpp> -P EmbedResources.cmake
# The table keeps the order of the list below and holds only the files that
# exist, so a missing or empty Gfx folder still gives a valid source. A file
# in GENERATED_DIR (for instance a document compiled during the build) wins
# over the one of the same relative path in GFX_DIR.

if(NOT DEFINED GFX_DIR OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "EmbedResources.cmake needs GFX_DIR and OUTPUT")
endif()

set(gfx_prefix "../../../Gfx/")
set(resource_names "${gfx_prefix}Brushes/brushes.bs")
foreach(font base_b base micro_b micro micro-sm_b micro-sm small_b small title_b title)
  list(APPEND resource_names "${gfx_prefix}Fonts/${font}.fnt")
endforeach()
foreach(set button buttonab buttonreal checkbox close csurface editbox frame globallight groupcaption
            history instancename knob listoutline palicon popup2 popup ruler screenshots scroller
            shadow shadowhard shadowknob statusbar texture tarvelo)
  list(APPEND resource_names "${gfx_prefix}Imagesets/${set}.is")
endforeach()
foreach(palette Blue Default Green Military Red)
  list(APPEND resource_names "${gfx_prefix}Palettes/${palette}.pal")
endforeach()
list(APPEND resource_names "FactoryROM.cbf" "SharedData.xml" "UserInterface.xml")

# The file behind a resource name: the part after the Gfx prefix, or the
# whole name, below GENERATED_DIR or GFX_DIR.
function(resource_file name out)
  string(LENGTH "${gfx_prefix}" prefix_length)
  string(FIND "${name}" "${gfx_prefix}" at)
  if(at EQUAL 0)
    string(SUBSTRING "${name}" ${prefix_length} -1 relative)
  else()
    set(relative "${name}")
  endif()
  set(${out} "" PARENT_SCOPE)
  foreach(dir ${GENERATED_DIR} ${GFX_DIR})
    if(EXISTS "${dir}/${relative}" AND NOT IS_DIRECTORY "${dir}/${relative}")
      set(${out} "${dir}/${relative}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/ResourceTable.cmake)

set(names "")
set(files "")
foreach(name ${resource_names})
  resource_file("${name}" path)
  if(NOT path STREQUAL "")
    list(APPEND names "${name}")
    list(APPEND files "${path}")
  endif()
endforeach()

drl_write_resource_table(OUTPUT "${OUTPUT}" NAMESPACE drl TABLE embeddedResources
  GENERATOR "tools/EmbedResources.cmake from the resource files" NAMES ${names} FILES ${files})

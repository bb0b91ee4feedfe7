# The graphics generator TOOL fails on palettes that break the colour rules:
# each case changes one line of a copy of the descriptions in SRC, and the
# generator must then exit with 1 and the case's message. FONTS and LICENCE
# are what the build passes; WORK is a scratch folder.
set(cases
  # Warning colours turned with the palette's hue: no longer red or blue.
  "series Bypass_Active 32 #8e3b28 #d0644a fixed" "series Bypass_Active 32 #8e3b28 #d0644a"
  "Default.pal: the warning colour Bypass_Active|0 (73,109,92) is not red"
  "series OfflineRender_Active 32 #3d6a99 #6b9fd2 fixed" "series OfflineRender_Active 32 #3d6a99 #6b9fd2"
  "Default.pal: the warning colour OfflineRender_Active|0 (123,91,96) is not blue"
  "series Alarm 32 #5a2a1f #d0644a fixed" "series Alarm 32 #5a2a1f #d0644a"
  "Default.pal: the warning colour Alarm|0 (50,71,61) is not red"
  # A hovered row that hardly differs from a popup list's fill or a list's.
  "color HoveredParagraph 1 #454e3a" "color HoveredParagraph 1 #2c3226"
  "Military.pal: a row in HoveredParagraph (44,50,38) on the Popup fill (34,38,29) has a contrast of 1.17 : 1"
  "color List 1 #1a1d17" "color List 1 #6a7560"
  "Military.pal: a row in HoveredParagraph (69,78,58) on the List fill (57,63,51) has a contrast of")
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET cases ${i} from)
  list(GET cases ${j} to)
  list(GET cases ${k} expected)
  file(REMOVE_RECURSE ${WORK})
  file(COPY ${SRC}/ DESTINATION ${WORK}/src)
  file(READ ${WORK}/src/palettes.txt text)
  string(REPLACE "${from}" "${to}" changed "${text}")
  if(changed STREQUAL text)
    message(FATAL_ERROR "palettes.txt has no line \"${from}\"")
  endif()
  file(WRITE ${WORK}/src/palettes.txt "${changed}")
  execute_process(COMMAND ${TOOL} ${WORK}/src ${FONTS} ${LICENCE} ${WORK}/out
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(FIND "${out}" "${expected}" at)
  if(NOT rc EQUAL 1 OR at EQUAL -1)
    message(FATAL_ERROR "\"${to}\": exit code ${rc}, expected 1 and \"${expected}\"\n${out}")
  endif()
  message(STATUS "\"${to}\": ${out}")
endforeach()
file(REMOVE_RECURSE ${WORK})

# A build for a part of the test suite: DRL_TEST_FILTER holds the CTest -R
# expression that the part runs, and only the test programs holding a test it
# selects are built (an empty filter keeps every program). The names matched
# are those CTest sees: "Suite.Name" of each TEST / TEST_F line, and the
# program's own name.

# drl_test_selected(<test name> <result variable>)
function(drl_test_selected name out)
  if(NOT DRL_TEST_FILTER OR name MATCHES "${DRL_TEST_FILTER}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# drl_filter_test_sources(<list variable>): keeps the sources of the selected
# programs; the build configures again when a kept or dropped source changes.
function(drl_filter_test_sources var)
  if(NOT DRL_TEST_FILTER)
    return()
  endif()
  set(kept "")
  foreach(src ${${var}})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    get_filename_component(names ${src} NAME_WE)
    file(STRINGS ${src} lines REGEX "^[ \t]*TEST(_F)?\\(")
    foreach(line ${lines})
      if(line MATCHES "TEST(_F)?\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
        list(APPEND names "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      endif()
    endforeach()
    foreach(name ${names})
      drl_test_selected(${name} selected)
      if(selected)
        list(APPEND kept ${src})
        break()
      endif()
    endforeach()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

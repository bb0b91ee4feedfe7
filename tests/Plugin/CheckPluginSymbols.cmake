# Checks a built plug-in library: VSTPluginMain is its only export. On Linux
# no static object of the library may have an unordered initialiser (each
# must carry an init_priority so that it exists before the load-time
# start-up); the Windows DLL must need no runtime DLL beside the system's.
# In both, nothing of the library runs at a process exit or at a thread's
# end but the destructors of the static holders (CStaticHolder, which destroy
# nothing at an exit), the library entry and, on Linux, the end of a
# thread's message queue (the destructor of its pthread key, deleted at an
# unload): every static object with a destructor sits in a holder, no
# thread_local object has a destructor, and there is no other exit handler,
# key destructor or destructor function. On Linux the holders are at
# namespace scope (the end of the load takes their destructors off the exit
# list; one in a function would register after it), and the entry's one
# registration is the exit mark, libc's sem_post, which runs no code of the
# library.
#
# -DREGISTRATIONS_ONLY=ON reads only what runs at an exit or a thread's end,
# in any Linux shared library (the samples of the check's own test).

# Reads the registrations in the disassembly of LIBRARY (see
# StaticRegistrations.awk; arg: the register of the first argument) into
# the variables held (their count), allowed (those matching the regular
# expression allowedPattern, a list) and unheld (the others, described).
function(read_registrations objdump arg allowedPattern)
  set(gotLibrary "")
  if(arg STREQUAL "rdi")
    set(gotLibrary "${LIBRARY}")
  endif()
  execute_process(COMMAND ${objdump} -d --no-show-raw-insn -C ${LIBRARY}
                  COMMAND awk -v arg=${arg} -v library=${gotLibrary} -f ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/StaticRegistrations.awk
                  OUTPUT_VARIABLE registrations RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${objdump} or awk failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" registrations "${registrations}")
  set(held 0)
  set(allowed "")
  set(unheld "")
  foreach(registration ${registrations})
    if(registration MATCHES "^(static|exit)\t.*\theld$")
      math(EXPR held "${held} + 1")
    elseif(registration MATCHES "${allowedPattern}")
      list(APPEND allowed "${registration}")
    else()
      string(REGEX REPLACE "\t[-a-z]+$" "" registration "${registration}")
      string(REGEX REPLACE "^static\t([^\t]*)\t" "\\1 registers the static destructor " registration "${registration}")
      string(REGEX REPLACE "^thread\t([^\t]*)\t" "\\1 registers the thread_local destructor " registration "${registration}")
      string(REGEX REPLACE "^exit\t([^\t]*)\t" "\\1 registers the exit handler " registration "${registration}")
      string(REGEX REPLACE "^key\t([^\t]*)\t" "\\1 registers the thread-key destructor " registration "${registration}")
      list(APPEND unheld "${registration}")
    endif()
  endforeach()
  set(held ${held} PARENT_SCOPE)
  set(allowed "${allowed}" PARENT_SCOPE)
  set(unheld "${unheld}" PARENT_SCOPE)
endfunction()

function(fail_on_unheld unheld)
  if(unheld)
    list(JOIN unheld "\n  " unheld)
    message(FATAL_ERROR "run at a process exit or a thread's end, neither a static holder (at namespace scope on "
            "Linux), the entry nor the message queues' key:\n  ${unheld}")
  endif()
endfunction()

if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND x86_64-w64-mingw32-objdump -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" table "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" names "${table}")
  list(TRANSFORM names REPLACE "^\\[ *[0-9]+\\] " "")
  if(NOT names STREQUAL "VSTPluginMain")
    message(FATAL_ERROR "exports are not exactly VSTPluginMain: ${names}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
  foreach(import ${imports})
    if(import MATCHES "(libstdc|libgcc|libwinpthread|zlib1)")
      message(FATAL_ERROR "needs a runtime DLL: ${import}")
    endif()
  endforeach()

  # mingw registers every static destructor with atexit, through a thunk
  # (__tcf_N) that is a holder's destructor or calls one. Beside those only
  # the statically linked runtime's own: atexit itself (it forwards its
  # argument), the frame-info and constructor-list helpers of the start-up
  # code, the lock of the number formatting (dtoa), the exception
  # allocator's emergency pool, and the pthread key of libgcc's emulated
  # thread-local storage, whose destructor frees a thread's blocks (libgcc's
  # file-local functions carry no symbol: both are named after their section).
  read_registrations(x86_64-w64-mingw32-objdump rcx
    "^exit\t(atexit|__gcc_register_frame|__do_global_ctors|dtoa_lock|(\\.text\\.startup\\.)?_GLOBAL__sub_I__ZN9__gnu_cxx9__freeresEv)\t|^key\t\\.text\t\\.text\t")
  # The destructor functions (__attribute__((destructor))) sit in the list
  # that __do_global_dtors runs: it holds only its end markers (-1 and 0).
  execute_process(COMMAND x86_64-w64-mingw32-nm ${LIBRARY} OUTPUT_VARIABLE symbols)
  if(NOT symbols MATCHES "(^|\n)0*([0-9a-f]+) T __DTOR_LIST__\n")
    message(FATAL_ERROR "no __DTOR_LIST__ in ${LIBRARY}")
  endif()
  math(EXPR listStart "0x${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR listEnd "0x${CMAKE_MATCH_2} + 16" OUTPUT_FORMAT HEXADECIMAL)
  execute_process(COMMAND x86_64-w64-mingw32-objdump -s --start-address=${listStart} --stop-address=${listEnd} ${LIBRARY}
                  OUTPUT_VARIABLE list)
  if(NOT list MATCHES "\n [0-9a-f]+ ffffffff ffffffff 00000000 00000000 ")
    list(APPEND unheld "destructor functions: __DTOR_LIST__ holds more than its end markers")
  endif()
  fail_on_unheld("${unheld}")
  if(held EQUAL 0)
    message(FATAL_ERROR "no static destructor registration found in ${LIBRARY} (no symbols?)")
  endif()
  message(STATUS "exports, imports and exit-time registrations ok (${held} held statics)")
  return()
endif()

if(NOT REGISTRATIONS_ONLY)
  execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE exports RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${exports}")
  foreach(line ${lines})
    if(NOT line MATCHES " VSTPluginMain$")
      message(FATAL_ERROR "unexpected export: ${line}")
    endif()
  endforeach()
  if(NOT exports MATCHES "VSTPluginMain")
    message(FATAL_ERROR "VSTPluginMain is not exported")
  endif()
  execute_process(COMMAND nm ${LIBRARY} OUTPUT_VARIABLE symbols)
  string(REGEX MATCHALL "_GLOBAL__sub_I_[^\n]+" unordered "${symbols}")
  if(unordered)
    message(FATAL_ERROR "static objects without init_priority: ${unordered}")
  endif()
endif()

# The Linux library registers static destructors with __cxa_atexit: each a
# holder's destructor, from a static initialiser (the runtime registers an
# object's own destructor, so a holder inside another object does not
# count). The entry's first constructor puts the exit mark on the list:
# libc's sem_post (Platform/Posix/Entry/LibraryEntry.cpp); libc's atexit and
# at_quick_exit forward their argument. The one pthread key is the message
# queues' (Platform/Posix/CMessageWindow.cpp): its destructor ends a
# thread's queue when the thread ends.
read_registrations(objdump rdi
  "^[a-z]+\t(atexit|at_quick_exit)\t|^static\t\\(anonymous namespace\\)::(libraryLoading|putExitMarkOnTheList)\\(\\)\tsem_post(@[A-Za-z0-9_.]+)?\t|^key\t[^\t]*\tdrl::messaging::\\(anonymous namespace\\)::endThreadQueue\\(void\\*\\)\t")
set(entryFound FALSE)
if(allowed MATCHES "sem_post")
  set(entryFound TRUE)
endif()

# The functions of .fini_array (run at dlclose and after exit()'s list):
# the C++ runtime's own, the library entry's unload hook and, in the
# sanitizer build, the sanitizer's per-file one that unregisters the file's
# globals (_sub_D_00099_0). Their pointers are filled in by relative
# relocations.
execute_process(COMMAND readelf -SW ${LIBRARY} OUTPUT_VARIABLE sections)
execute_process(COMMAND nm -C ${LIBRARY} OUTPUT_VARIABLE symbols)
if(NOT sections MATCHES "\\.fini_array +FINI_ARRAY +0*([0-9a-f]+) +[0-9a-f]+ +0*([0-9a-f]+)")
  message(FATAL_ERROR "no .fini_array in ${LIBRARY}")
endif()
# The relocations of the section's range, picked by awk (a sanitizer build
# has about a million): readelf prints offsets as 16 hexadecimal digits, so
# that they compare as text.
math(EXPR fini_start "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR fini_end "0x${CMAKE_MATCH_1} + 0x${CMAKE_MATCH_2}" OUTPUT_FORMAT HEXADECIMAL)
foreach(bound start end)
  set(value "${fini_${bound}}")
  string(REGEX REPLACE "^0x" "" value "${value}")
  string(LENGTH "${value}" digits)
  math(EXPR padding "16 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  string(TOLOWER "${zeros}${value}" fini_${bound})
endforeach()
execute_process(COMMAND readelf -rW ${LIBRARY}
                COMMAND awk -v start=${fini_start} -v end=${fini_end} "($1 \"\") >= start && ($1 \"\") < end"
                OUTPUT_VARIABLE relocations)
string(REGEX MATCHALL "[^\n]+" relocations "${relocations}")
set(unloadHookFound FALSE)
foreach(relocation ${relocations})
  if(NOT relocation MATCHES "^0*([0-9a-f]+) +[0-9a-f]+ +([A-Z0-9_]+) +(.*)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_2}")
  set(target "${CMAKE_MATCH_3}")
  # Every name of the function (identical functions may share an address).
  set(names "")
  if(type STREQUAL "R_X86_64_RELATIVE" AND target MATCHES "^0*([0-9a-f]+)$")
    string(REGEX MATCHALL "(^|\n)0*${CMAKE_MATCH_1} [tT] [^\n]+" names "${symbols}")
    list(TRANSFORM names REPLACE "^\n?[0-9a-f]+ [tT] " "")
  endif()
  list(FIND names "(anonymous namespace)::libraryUnloaded()" unloadHook)
  list(FIND names "__do_global_dtors_aux" runtimeHook)
  if(unloadHook GREATER -1)
    set(unloadHookFound TRUE)
  elseif(runtimeHook EQUAL -1 AND NOT names MATCHES "^_sub_D_[0-9]+_[0-9]+$")
    list(APPEND unheld ".fini_array runs ${type} ${target} ${names}")
  endif()
endforeach()

fail_on_unheld("${unheld}")
if(REGISTRATIONS_ONLY)
  message(STATUS "exit-time registrations ok (${held} held statics)")
  return()
endif()
if(held EQUAL 0 OR NOT entryFound OR NOT unloadHookFound)
  message(FATAL_ERROR "the registrations of ${LIBRARY} were not read (no symbols?): ${held} held statics, "
          "the entry's exit mark found: ${entryFound}, its unload hook found: ${unloadHookFound}")
endif()
message(STATUS "exports, static order and exit-time registrations ok (${held} held statics)")

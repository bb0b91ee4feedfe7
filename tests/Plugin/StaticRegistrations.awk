# Reads a disassembly (objdump -d -C --no-show-raw-insn, AT&T syntax) and
# prints one line per call that registers a function to run at a process
# exit or at a thread's end: its kind, the calling function, the function it
# registers (the symbol last loaded into the register of the argument that
# takes it, followed through register moves, or "?" where that cannot be
# read) and "held" when that function is a static holder's destructor, else
# "-"; tab-separated. A call is read whether it goes to the function, its
# PLT entry or, without a PLT (-fno-plt), through its GOT entry. The kinds:
#   static  __cxa_atexit (the C++ runtime's static destructors on Linux)
#   thread  __cxa_thread_atexit (thread_local destructors)
#   exit    atexit, on_exit, at_quick_exit and the like (mingw registers
#           static destructors through atexit, with a thunk __tcf_N)
#   key     pthread_key_create (a key's destructor, run at a thread's end)
# Set library=<file> on Linux: a function's address read from its GOT entry
# (-fno-plt, or a function of another library) is named after the entry's
# relocation, read with readelf. Set arg=rcx for the Windows calling
# convention (first argument in %rcx, second in %rdx); there mingw registers
# a thunk (__tcf_N), which counts as held when it calls a holder's
# destructor or inlines one (it calls the entry's staticsMayBeDestroyed, or
# its first read from memory is drl::CLibraryEntry::state). On Linux only a
# holder's destructor itself is held: the runtime registers each static
# object's own destructor, and one that calls a holder's (a holder inside
# another object) destroys the rest of its object at every exit. And only
# when a static initialiser registers it (the end of the load takes those off
# the list again): a holder in a function registers at its first use, after
# the load.
function reg64(r) {
  if (r ~ /^%e[a-z]+$/) return "%r" substr(r, 3)
  if (r ~ /^%r[0-9]+d$/) return substr(r, 1, length(r) - 1)
  return r
}
function clobber(   r) {
  # A call keeps only the registers that the callee saves.
  for (r in sym) if (!(r in saved)) { delete sym[r]; delete addr[r] }
}
function report(kind, reg) {
  found[++count] = kind "\t" fn "\t" ((reg in sym) ? sym[reg] : "?")
  target[count] = (reg in addr) ? addr[reg] : "?"
  clobber()
}
# Whether the line calls or jumps to one of the functions (a regular
# expression): directly, through the PLT, or through the GOT, whose note
# names the symbol with its version ("<__cxa_atexit@GLIBC_2.2.5>").
function callsTo(names) {
  return $0 ~ ("\t(call|jmp)[a-z]* .*<(" names ")(@plt|@@?[A-Za-z0-9_.]+)?>$")
}
BEGIN {
  first = (arg == "rcx") ? "%rcx" : "%rdi"
  second = (arg == "rcx") ? "%rdx" : "%rsi"
  if (arg == "rcx") split("%rbx %rbp %rdi %rsi %r12 %r13 %r14 %r15", keep, " ")
  else split("%rbx %rbp %r12 %r13 %r14 %r15", keep, " ")
  for (k in keep) saved[keep[k]] = 1
  if (library != "") {
    command = "readelf -rW -C '" library "'"
    while ((command | getline line) > 0) {
      if (!match(line, /R_X86_64_GLOB_DAT +[0-9a-f]+ /)) continue
      name = substr(line, RSTART + RLENGTH); sub(/ [+] [0-9a-fx]+$/, "", name)
      slot = line; sub(/ .*/, "", slot); sub(/^0+/, "", slot)
      gotEntry[slot] = name
    }
    close(command)
  }
}
/^[0-9a-f]+ <.*>:$/ {
  fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
  at = $1; sub(/^0+/, "", at)
  split("", sym); split("", addr)
  next
}
# A PLT entry jumps on to the function it stands for, with its caller's
# arguments: the caller's call is the one read.
fn ~ /@plt$/ { next }
# A thunk (in the DLL) that calls a holder's destructor or inlines one: only
# a holder's destructor asks the entry whether statics may be destroyed.
/\t(call|jmp)[a-z]* .*<drl::CStaticHolder<.*>::~CStaticHolder\(\)>$/ { holderThunk[at] = 1 }
/\t(call|jmp)[a-z]* .*<drl::CLibraryEntry::staticsMayBeDestroyed\(\)>$/ { holderThunk[at] = 1 }
callsTo("_*cxa_atexit") { report("static", first); next }
callsTo("(__mingw)?_*cxa_thread_atexit(_impl)?") { report("thread", first); next }
callsTo("(__imp_)?_*(atexit|on_exit|onexit|at_quick_exit|cxa_at_quick_exit|register_onexit_function|crt_atexit)") {
  report("exit", first); next
}
callsTo("(__imp_)?pthread_key_create") { report("key", second); next }
/\t(call|jmp)/ { clobber(); next }
{
  line = $0
  note = "?"
  if (match(line, /# [0-9a-f]+ <.*>$/)) {
    note = substr(line, RSTART, RLENGTH); sub(/^# [0-9a-f]+ </, "", note); sub(/>$/, "", note)
    noteAt = substr(line, RSTART + 2); sub(/ .*/, "", noteAt); sub(/^0+/, "", noteAt)
    if (!(at in firstRead) && line !~ /\tlea/) {
      firstRead[at] = note
      # Only mingw registers thunks; on Linux the entry's own exit function
      # reads the state first too.
      if (note == "drl::CLibraryEntry::state" && first == "%rcx") holderThunk[at] = 1
    }
  }
  sub(/[ \t]*#.*/, "", line)
  if (!match(line, /,%[a-z0-9]+$/)) next
  to = reg64(substr(line, RSTART + 1))
  if (match(line, /\tmov[a-z]* +%[a-z0-9]+,/)) {
    from = substr(line, RSTART, RLENGTH); sub(/^\tmov[a-z]* +/, "", from); sub(/,$/, "", from)
    from = reg64(from)
    if (from in sym) { sym[to] = sym[from]; addr[to] = addr[from] } else { delete sym[to]; delete addr[to] }
  } else if (note != "?" && line ~ /\tmov[a-z]* / && noteAt in gotEntry) {
    sym[to] = gotEntry[noteAt]; addr[to] = "?"
  } else if (note != "?" && line ~ /\t(lea|mov)[a-z]* /) {
    sym[to] = note; addr[to] = noteAt
  } else {
    delete sym[to]; delete addr[to]
  }
}
END {
  for (i = 1; i <= count; ++i) {
    held = (found[i] ~ /^(static|exit)\t.*\tdrl::CStaticHolder<.*>::~CStaticHolder\(\)$/ &&
            (first == "%rcx" || found[i] ~ /^static\t(_GLOBAL__sub_I|__static_initialization_and_destruction_)/)) ||
           (first == "%rcx" && found[i] ~ /^exit\t.*\t__tcf_[0-9]+$/ && target[i] in holderThunk)
    print found[i] "\t" (held ? "held" : "-")
  }
}

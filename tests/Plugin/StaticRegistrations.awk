# Reads a disassembly (objdump -d -C --no-show-raw-insn, AT&T syntax) and
# prints one line per call that registers a function to run at a process
# exit or at a thread's end: its kind, the calling function, the function it
# registers (the symbol last loaded into the register of the first argument,
# followed through register moves, or "?" where that cannot be read) and
# "held" when that function is a static holder's destructor, or a thunk
# that calls one or inlines one (it calls the entry's staticsMayBeDestroyed
# or, in the DLL, its first read from memory is drl::CLibraryEntry::state),
# else "-"; tab-separated. The kinds:
#   static  __cxa_atexit (the C++ runtime's static destructors on Linux)
#   thread  __cxa_thread_atexit (thread_local destructors)
#   exit    atexit, on_exit, at_quick_exit and the like (mingw registers
#           static destructors through atexit, with a thunk __tcf_N)
# Set arg=rcx for the Windows calling convention (first argument in %rcx).
function reg64(r) {
  if (r ~ /^%e[a-z]+$/) return "%r" substr(r, 3)
  if (r ~ /^%r[0-9]+d$/) return substr(r, 1, length(r) - 1)
  return r
}
function clobber(   r) {
  # A call keeps only the registers that the callee saves.
  for (r in sym) if (!(r in saved)) { delete sym[r]; delete addr[r] }
}
function report(kind) {
  found[++count] = kind "\t" fn "\t" ((first in sym) ? sym[first] : "?")
  target[count] = (first in addr) ? addr[first] : "?"
  clobber()
}
BEGIN {
  first = (arg == "rcx") ? "%rcx" : "%rdi"
  if (arg == "rcx") split("%rbx %rbp %rdi %rsi %r12 %r13 %r14 %r15", keep, " ")
  else split("%rbx %rbp %r12 %r13 %r14 %r15", keep, " ")
  for (k in keep) saved[keep[k]] = 1
}
/^[0-9a-f]+ <.*>:$/ {
  fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
  at = $1; sub(/^0+/, "", at)
  split("", sym); split("", addr)
  next
}
# A holder's destructor, called or jumped to, or inlined: only it asks the
# entry whether statics may be destroyed.
/\t(call|jmp)[a-z]* .*<drl::CStaticHolder<.*>::~CStaticHolder\(\)>$/ { holderThunk[at] = 1 }
/\t(call|jmp)[a-z]* .*<drl::CLibraryEntry::staticsMayBeDestroyed\(\)>$/ { holderThunk[at] = 1 }
/\t(call|jmp)[a-z]* .*<_*cxa_atexit(@plt)?>/ { report("static"); next }
/\t(call|jmp)[a-z]* .*<(__mingw)?_*cxa_thread_atexit(_impl)?(@plt)?>/ { report("thread"); next }
/\t(call|jmp)[a-z]* .*<(__imp_)?_*(atexit|on_exit|onexit|at_quick_exit|cxa_at_quick_exit|register_onexit_function|crt_atexit)(@plt)?>/ {
  report("exit"); next
}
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
  } else if (note != "?" && line ~ /\t(lea|mov)[a-z]* /) {
    sym[to] = note; addr[to] = noteAt
  } else {
    delete sym[to]; delete addr[to]
  }
}
END {
  for (i = 1; i <= count; ++i) {
    held = found[i] ~ /\tdrl::CStaticHolder<.*>::~CStaticHolder\(\)$/ || (target[i] in holderThunk)
    print found[i] "\t" (held ? "held" : "-")
  }
}

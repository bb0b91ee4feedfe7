# Reads a disassembly (objdump -d -C --no-show-raw-insn, AT&T syntax) and
# prints one line per call of __cxa_atexit: the calling function, a tab, and
# the destructor it registers (the symbol last loaded into the register of the
# first argument, followed through register moves), or "?" where that cannot
# be read.
function reg64(r) {
  if (r ~ /^%e[a-z]+$/) return "%r" substr(r, 3)
  if (r ~ /^%r[0-9]+d$/) return substr(r, 1, length(r) - 1)
  return r
}
function clobber(   r) {
  # A call keeps only the registers that the callee saves.
  for (r in sym) if (r !~ /^%r(bx|bp|12|13|14|15)$/) delete sym[r]
}
/^[0-9a-f]+ <.*>:$/ {
  fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn)
  split("", sym)
  next
}
/\t(call|jmp)[a-z]* .*<__cxa_atexit(@plt)?>/ {
  print fn "\t" (("%rdi" in sym) ? sym["%rdi"] : "?")
  clobber()
  next
}
/\t(call|jmp)/ { clobber(); next }
{
  line = $0
  note = "?"
  if (match(line, /# [0-9a-f]+ <.*>$/)) {
    note = substr(line, RSTART, RLENGTH); sub(/^# [0-9a-f]+ </, "", note); sub(/>$/, "", note)
  }
  sub(/[ \t]*#.*/, "", line)
  if (!match(line, /,%[a-z0-9]+$/)) next
  to = reg64(substr(line, RSTART + 1))
  if (match(line, /\tmov[a-z]* +%[a-z0-9]+,/)) {
    from = substr(line, RSTART, RLENGTH); sub(/^\tmov[a-z]* +/, "", from); sub(/,$/, "", from)
    from = reg64(from)
    if (from in sym) sym[to] = sym[from]; else delete sym[to]
  } else if (note != "?" && line ~ /\t(lea|mov)[a-z]* /) {
    sym[to] = note
  } else {
    delete sym[to]
  }
}

#!/bin/sh
# A compiler launcher (CXX_COMPILER_LAUNCHER) that only checks a source: it
# runs the compile command it is given with -fsyntax-only, which still
# writes the dependency file of -MD, and leaves an empty object file behind
# so that the build tool finds the step done.
set -e
object=
previous=
for argument in "$@"; do
  if [ "$previous" = -o ]; then
    object=$argument
  fi
  previous=$argument
done
"$@" -fsyntax-only
: >"$object"

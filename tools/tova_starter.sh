#!/bin/sh
# The tova command that `cmake --install` puts on PATH: starts the launcher from its own
# directory, PREFIX/lib/tova, where it must run (it keeps its settings in its own file), with the
# arguments given. Found through its real path, so a link to it on PATH works as well.
here=$(dirname -- "$(readlink -f -- "$0")") || exit 1
cd -- "$here/../lib/tova" || exit 1
exec ./tova "$@"

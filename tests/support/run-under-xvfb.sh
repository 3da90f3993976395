#!/bin/sh
# Runs a screenshot test program under a virtual display of its own. xvfb-run -a picks the
# first free display from its start number; a random start keeps the tests that CTest runs
# in parallel from racing for the same one.
exec xvfb-run -a -n "$(( 100 + $(od -An -N2 -tu2 /dev/urandom) % 4000 ))" -s "-screen 0 1600x1024x24" "$@"

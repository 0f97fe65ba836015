#!/bin/sh
# Started by WebKitWebDriver in place of the program: keeps the program's output and exit code.
"$KESTROVA_E2E_BINARY" "$@" >"$KESTROVA_E2E_DIR/stdout" 2>"$KESTROVA_E2E_DIR/stderr" &
echo $! >"$KESTROVA_E2E_DIR/pid"
wait $!
echo $? >"$KESTROVA_E2E_DIR/exit-code"

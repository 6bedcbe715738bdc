# shellcheck shell=bash
# Sourced by the scripts that run Debian's emscripten (scripts/web.sh,
# scripts/steps/web-deps.sh). Its compiler runs JavaScript tools with the
# node on PATH and finds their modules (acorn and others) among Debian's
# node packages, which a node from elsewhere does not search: NODE_PATH names
# them.
emscripten_environment() {
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
}

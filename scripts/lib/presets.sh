# Sourced by the scripts that configure a build: every build is configured
# from a preset of CMakePresets.json, in the preset's own folder unless the
# caller names another. The presets are read with python3, which is installed
# here, so a script that sources this file runs on a fresh system before
# anything else installed it.
bash "$(dirname "${BASH_SOURCE[0]}")/../install-packages.sh" python3

# preset_folder NAME: the preset's build folder, relative to the source tree.
preset_folder() {
  python3 - "$1" <<'PY'
import json, sys
presets = {p["name"]: p for p in json.load(open("CMakePresets.json"))["configurePresets"]}
print(presets[sys.argv[1]]["binaryDir"].replace("${sourceDir}/", ""))
PY
}

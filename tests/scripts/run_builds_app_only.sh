#!/bin/sh
# scripts/run builds what the app needs (the app and the tool), not the test programs and the
# benchmarks, then starts the app. A stand-in for cmake records how it is called, and a stand-in
# app says that it was started, so the check takes a moment and needs no build.
set -eu
top=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin" "$dir/build"
cat >"$dir/bin/cmake" <<STUB
#!/bin/sh
echo "\$*" >>"$dir/cmake.log"
STUB
printf '#!/bin/sh\necho "app started $*"\n' >"$dir/build/vesperly"
chmod +x "$dir/bin/cmake" "$dir/build/vesperly"
out=$(PATH="$dir/bin:$PATH" BUILD_DIR="$dir/build" "$top/scripts/run" --hidden)
[ "$out" = "app started --hidden" ] || { echo "the app was not started: $out" >&2; exit 1; }
build=$(grep -- '--build' "$dir/cmake.log" || true)
echo "cmake $build"
case "$build" in
*"--target vesperly --target vesperly-cli") ;;
*) echo "scripts/run does not build only the app and the tool" >&2; exit 1 ;;
esac

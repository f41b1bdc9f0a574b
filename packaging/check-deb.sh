#!/usr/bin/env bash
# packaging/check-deb.sh BUILD_DIR
# Builds the Debian package from BUILD_DIR, installs it on this machine, checks
# the installed programs and desktop files, then removes it again. Meant for
# a throwaway machine (CI): it replaces any brantel package already installed.
# Needs dpkg-dev (dpkg-shlibdeps), desktop-file-utils and xdg-utils.
set -euo pipefail
if [ $# -ne 1 ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 64
fi
build=$(realpath "$1")
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

failures=0
fail() { echo "check-deb: FAIL: $*" >&2; failures=$((failures + 1)); }
for tool in dpkg-shlibdeps desktop-file-validate xdg-mime cpack; do
    command -v "$tool" >/dev/null || { echo "check-deb: $tool missing" >&2; exit 1; }
done

# --- build ---
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target brantel brantel-report brantel-make mime_type_of
rm -f "$build"/brantel_*.deb
(cd "$build" && cpack -G DEB) >"$build/check-deb-cpack.log" || { cat "$build/check-deb-cpack.log" >&2; exit 1; }
debs=("$build"/brantel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "check-deb: cpack made no single brantel_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "check-deb: built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# --- the package's own fields ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brantel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 1.0.0 ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
[[ $(field Maintainer) == "The Brantel contributors <"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
depends=$(field Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
    [[ ", $depends," == *", $lib ("* ]] || fail "Depends lacks a versioned $lib: $depends"
done
# The caches are the triggers' work; the package brings no scripts of its own.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'postinst|postrm|preinst|prerm' || true)
[ -z "$scripts" ] || fail "maintainer scripts in the package: $scripts"

# --- install ---
removed=false
remove() {
    $removed && return 0
    removed=true
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -q brantel >/dev/null
}
trap remove EXIT
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "./$(basename "$deb")") \
    >"$build/check-deb-install.log" || { cat "$build/check-deb-install.log" >&2; exit 1; }

for f in /usr/bin/brantel /usr/bin/brantel-report /usr/bin/brantel-make /usr/share/applications/brantel.desktop \
         /usr/share/mime/packages/brantel.xml /usr/share/icons/hicolor/scalable/apps/brantel.svg \
         /usr/share/man/man1/brantel.1 /usr/share/man/man1/brantel-report.1 /usr/share/man/man1/brantel-make.1 \
         /usr/share/doc/brantel/examples/barrier.col /usr/share/doc/brantel/examples/harbour.col; do
    [ -f "$f" ] || fail "not installed: $f"
done

# --- the programs ---
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM brantel --version) || fail "brantel --version exited $?"
[ "$out" = "brantel 1.0" ] || fail "brantel --version printed '$out'"
status=0
out=$(brantel-report --lang en /usr/share/doc/brantel/examples/barrier.col) || status=$?
[ "$status" -eq 0 ] || fail "brantel-report on the installed example exited $status"
grep -qx $'1 collision object(s)\r' <<<"$out" || fail "brantel-report printed no '1 collision object(s)' line"
# A model goes through the package's import module, not the build tree's.
model_out=$(mktemp -d)
loaded=$(LD_DEBUG=files brantel-make -o "$model_out/cube.col" "$(dirname "$0")/../tests/models/cube_two_materials.obj" \
    2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*brantel-model-import[^ ]*\).*/\1/p' | head -n 1)
[ -s "$model_out/cube.col" ] || fail "brantel-make made nothing of the test model"
rm -rf "$model_out"
[[ $loaded == /usr/* ]] || fail "brantel-make loaded the import module from '$loaded', not from the package"

# --- desktop integration, as left by the triggers ---
report=$(desktop-file-validate /usr/share/applications/brantel.desktop 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
mime_type=$(sed -n 's/^MimeType=\(.*\);$/\1/p' /usr/share/applications/brantel.desktop)
[ -n "$mime_type" ] || fail "the desktop entry names no MIME type"
# shared-mime-info's trigger compiled the type into the database.
[ -f "/usr/share/mime/$mime_type.xml" ] || fail "update-mime-database did not run: no /usr/share/mime/$mime_type.xml"
# desktop-file-utils' trigger made brantel the type's application.
default=$(XDG_CURRENT_DESKTOP='' xdg-mime query default "$mime_type") || true
[ "$default" = brantel.desktop ] || fail "xdg-mime gives '$default' for $mime_type"

tmp=$(mktemp -d)
printf 'COLL\x10\x00\x00\x00' >"$tmp/no-extension"
cp /usr/share/doc/brantel/examples/harbour.col "$tmp/"
mapfile -t types < <(env -u XDG_DATA_DIRS -u XDG_DATA_HOME HOME="$tmp" \
    "$build/tests/mime_type_of" "$tmp/no-extension" "$tmp/harbour.col")
rm -rf "$tmp"
[ "${types[0]:-}" = "$mime_type" ] || fail "a file starting with COLL is '${types[0]:-}'"
[ "${types[1]:-}" = "$mime_type" ] || fail "harbour.col is '${types[1]:-}'"

# --- remove ---
remove
[ ! -e /usr/bin/brantel ] || fail "/usr/bin/brantel is still there after removal"
[ ! -e "/usr/share/mime/$mime_type.xml" ] || fail "the MIME type outlived the package"

if [ "$failures" -ne 0 ]; then
    echo "check-deb: $failures check(s) failed" >&2
    exit 1
fi
echo "check-deb: package built, installed, checked and removed"

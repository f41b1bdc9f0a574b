#!/usr/bin/env bash
# install_check.sh BUILD_DIR MIME_TYPE_OF
# Installs the build into a temporary prefix and checks what the desktop sees
# there: every file in place, a valid desktop entry, and a MIME type that
# claims collision files by name and by content.
set -euo pipefail
build=$1
mime_type_of=$2

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
failures=0
fail() { echo "install_check: FAIL: $*" >&2; failures=$((failures + 1)); }

"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; exit 1; }

for f in bin/brantel bin/brantel-report bin/brantel-make \
         share/applications/brantel.desktop \
         share/mime/packages/brantel.xml \
         share/icons/hicolor/scalable/apps/brantel.svg \
         share/man/man1/brantel.1 share/man/man1/brantel-report.1 share/man/man1/brantel-make.1 \
         share/doc/brantel/examples/barrier.col share/doc/brantel/examples/harbour.col; do
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for f in bin/brantel bin/brantel-report bin/brantel-make; do
    [ -x "$prefix/$f" ] || fail "not executable: $f"
done
[ "$failures" -eq 0 ] || exit 1

# --- the programs, with no display at all ---
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${no_display[@]}" "$prefix/bin/brantel" --version) || fail "brantel --version exited $?"
[ "$out" = "brantel 1.0" ] || fail "brantel --version printed '$out'"
out=$("${no_display[@]}" "$prefix/bin/brantel" --help) || fail "brantel --help exited $?"
[[ $out == "Usage: brantel "* ]] || fail "brantel --help printed '${out%%$'\n'*}'"
out=$("$prefix/bin/brantel-report" --lang en "$prefix/share/doc/brantel/examples/barrier.col") ||
    fail "brantel-report on the installed example exited $?"
grep -qx $'Name: barrier\r' <<<"$out" || fail "brantel-report printed no 'Name: barrier' line"
modules=$(find "$prefix/lib" -name brantel-model-import.so | wc -l)
[ "$modules" -eq 1 ] || fail "$modules model import modules installed under $prefix/lib, not one"
# Models go through the import module installed beside the programs, not the
# one in the build tree: the dynamic loader says which file it opened.
model=$(dirname "$0")/models/cube_two_materials.obj
loaded=$(LD_DEBUG=files "$prefix/bin/brantel-make" -o "$tmp/cube.col" "$model" 2>&1 >/dev/null |
    sed -n 's/.*file=\([^ ]*brantel-model-import[^ ]*\).*/\1/p' | head -n 1)
[ -s "$tmp/cube.col" ] || fail "brantel-make made nothing of $model"
[[ $loaded == "$prefix/"* ]] || fail "brantel-make loaded the import module from '$loaded', not from $prefix"

# --- desktop entry ---
desktop=$prefix/share/applications/brantel.desktop
if command -v desktop-file-validate >/dev/null; then
    if ! report=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$report" ]; then
        fail "desktop-file-validate: $report"
    fi
else
    echo "install_check: desktop-file-validate missing (Debian: desktop-file-utils); entry not validated" >&2
fi
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Exec)" = "brantel %F" ] || fail "Exec is '$(entry Exec)'"
[ "$(entry Icon)" = brantel ] || fail "Icon is '$(entry Icon)'"
desktop_type=$(entry MimeType)
desktop_type=${desktop_type%;}

# --- MIME type: the definition ---
xml=$prefix/share/mime/packages/brantel.xml
xpath() { xmllint --xpath "$1" "$xml"; }
mime_type=
if ! xmllint --noout "$xml"; then
    fail "brantel.xml is not well-formed"
else
    type_path='/*[local-name()="mime-info"]/*[local-name()="mime-type"]'
    mime_type=$(xpath "string($type_path/@type)")
    [ "$(xpath "count($type_path)")" = 1 ] || fail "brantel.xml should define one type"
    [ "$mime_type" = "$desktop_type" ] ||
        fail "desktop entry opens '$desktop_type', brantel.xml defines '$mime_type'"
    [ "$(xpath "count($type_path/*[local-name()='glob'][@pattern='*.col'])")" = 1 ] ||
        fail "no glob *.col"
    [ "$(xpath "count($type_path/*[local-name()='magic']/*[local-name()='match'][@type='string'][@offset='0'][@value='COLL'])")" = 1 ] ||
        fail "no magic \"COLL\" at offset 0"
fi

# --- MIME type: what the shared database makes of files ---
if [ -n "$mime_type" ] && command -v update-mime-database >/dev/null; then
    if ! report=$(XDG_DATA_DIRS="$prefix/share" update-mime-database "$prefix/share/mime" 2>&1) ||
        [ -n "$report" ]; then
        fail "update-mime-database: $report"
    fi
    mkdir "$tmp/files"
    printf 'COLL\x00\x00\x00\x00' >"$tmp/files/no-extension"  # by content
    printf 'not a record' >"$tmp/files/named.col"              # by name
    printf 'plain words\n' >"$tmp/files/notes.txt"
    cp "$prefix/share/doc/brantel/examples/harbour.col" "$tmp/files/"
    # Only the installed tree's database, as a desktop with that prefix would see it.
    mapfile -t types < <(env XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$tmp/no-user-data" \
        "$mime_type_of" "$tmp/files/no-extension" "$tmp/files/named.col" "$tmp/files/harbour.col" \
        "$tmp/files/notes.txt")
    [ "${types[0]:-}" = "$mime_type" ] || fail "a file starting with COLL is '${types[0]:-}'"
    [ "${types[1]:-}" = "$mime_type" ] || fail "a *.col file is '${types[1]:-}'"
    [ "${types[2]:-}" = "$mime_type" ] || fail "harbour.col is '${types[2]:-}'"
    # Nothing but this type is known here: a text file is simply not it.
    [ "${#types[@]}" -eq 4 ] && [ "${types[3]}" != "$mime_type" ] || fail "a text file is '${types[3]:-}'"
elif [ -n "$mime_type" ]; then
    echo "install_check: update-mime-database missing (Debian: shared-mime-info); database not built" >&2
fi

# --- manual pages render without complaint ---
if command -v groff >/dev/null; then
    for page in brantel.1 brantel-report.1 brantel-make.1; do
        report=$(groff -man -ww -z "$prefix/share/man/man1/$page" 2>&1) || fail "$page: groff exited $?"
        [ -z "$report" ] || fail "$page: $report"
    done
fi

if [ "$failures" -ne 0 ]; then
    echo "install_check: $failures check(s) failed" >&2
    exit 1
fi
echo "install_check: installed tree in order"

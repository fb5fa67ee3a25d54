#!/usr/bin/env bash
# `cmake --install` puts both programs, the desktop entry, the icons and the
# man pages and the translations in their standard places under the prefix; the installed window
# program explains itself without a display. Usage: install_test.sh BUILDDIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/glyphsafe bin/glyphsafe-cli share/applications/glyphsafe.desktop \
         share/icons/hicolor/scalable/apps/glyphsafe.svg share/icons/hicolor/48x48/apps/glyphsafe.png \
         share/icons/hicolor/256x256/apps/glyphsafe.png share/man/man1/glyphsafe.1 share/man/man1/glyphsafe-cli.1 \
         share/glyphsafe/translations/glyphsafe_de.qm; do
  [[ -e "$prefix/$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
[[ -x "$prefix/bin/glyphsafe" && -x "$prefix/bin/glyphsafe-cli" ]]
desktop-file-validate "$prefix/share/applications/glyphsafe.desktop"
grep -q '^MimeType=.*image/bmp;' "$prefix/share/applications/glyphsafe.desktop"
grep -q '^Exec=glyphsafe %F$' "$prefix/share/applications/glyphsafe.desktop"
[[ $(identify -format '%wx%h' "$prefix/share/icons/hicolor/48x48/apps/glyphsafe.png") == 48x48 ]]
if command -v man >/dev/null; then
  for page in glyphsafe glyphsafe-cli; do
    man --warnings -l "$prefix/share/man/man1/$page.1" >/dev/null 2>"$prefix/manwarn" || true
    [[ ! -s "$prefix/manwarn" ]] || { cat "$prefix/manwarn" >&2; exit 1; }
  done
fi
"$prefix/bin/glyphsafe-cli" --version >/dev/null
# The installed program finds its format readers' module: a PNG page decodes.
[[ -n $(find "$prefix" -path '*/glyphsafe/libglyphsafe-scanformats.so') ]] || { echo "missing after install: the readers' module" >&2; exit 1; }
convert "$build/reference/small.bmp" "$prefix/page.png"
mkdir "$prefix/restored"
"$prefix/bin/glyphsafe-cli" decode "$prefix/page.png" -o "$prefix/restored" >/dev/null
[[ -s "$prefix/restored/small.bin" ]] || { echo "the installed program did not read a PNG page" >&2; exit 1; }
# And those of the cryptography and of folders: an encrypted folder goes on paper and back.
for m in crypto folders; do
  [[ -n $(find "$prefix" -path "*/glyphsafe/libglyphsafe-$m.so") ]] || { echo "missing after install: the $m module" >&2; exit 1; }
done
mkdir "$prefix/docs" && echo hello >"$prefix/docs/a.txt" && echo word >"$prefix/pw"
"$prefix/bin/glyphsafe-cli" encode "$prefix/docs" --ppi 300 --encrypt --password-file "$prefix/pw" -o "$prefix/docs.bmp" >/dev/null
"$prefix/bin/glyphsafe-cli" decode "$prefix"/docs*.bmp --password-file "$prefix/pw" -o "$prefix/restored" >/dev/null
[[ $(cat "$prefix/restored/docs/a.txt") == hello ]] || { echo "the installed program did not restore an encrypted folder" >&2; exit 1; }
# Without a display the window says so instead of aborting; --help needs none.
set +e
message=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/glyphsafe" 2>&1 >/dev/null)
code=$?
set -e
[[ $code -eq 1 && $message == *"no display"* ]] || { echo "without a display: exit $code, '$message'" >&2; exit 1; }
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/glyphsafe" --help | grep -q -- "--headless"
echo "installed and valid"

#!/usr/bin/env bash
# Installs the player into scratch roots, as `make install DESTDIR=...` does and as
# the Debian package unpacks (dpkg -x), and plays 100 frames headless from each with
# no --data: the installed program finds its own data beside itself.
#   install-test.sh BUILD_DIR SCRATCH_DIR
set -u
build=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr > "$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
roots=("$scratch/destdir")
if command -v dpkg > /dev/null; then
  (cd "$build" && cpack -G DEB -B "$scratch/package") > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack"; }
  deb=$(ls "$scratch"/package/*.deb 2> /dev/null | head -1)
  if [ -n "$deb" ] && dpkg -x "$deb" "$scratch/unpacked"; then
    roots+=("$scratch/unpacked")
  else
    fail "no package to unpack"
  fi
fi

for root in "${roots[@]}"; do
  exe=$root/usr/bin/retrace
  for f in usr/share/retrace/fonts16.fnt usr/share/man/man6/retrace.6 \
           usr/share/applications/retrace.desktop usr/share/icons/hicolor/256x256/apps/retrace.png; do
    [ -s "$root/$f" ] || fail "$root: no $f"
  done
  head -c 4 "$root/usr/share/man/man6/retrace.6" | grep -q '^.TH' || fail "$root: the man page is no man page"
  # From elsewhere, with nothing of the build around: the data beside the executable.
  version=$(cd / && "$exe" --version)
  echo "$version" | grep -qx "data: $root/usr/share/retrace" || fail "$root: --version says: $version"
  trace=$(cd / && "$exe" --headless --clock 12:00:00.00 --frames 100 --trace - 2> "$scratch/err")
  status=$?
  [ "$status" -eq 0 ] || fail "$root: status $status: $(cat "$scratch/err")"
  echo "$trace" | tail -1 | grep -qx '{"frame":100,"event":"end","status":0}' ||
    fail "$root: the trace ends: $(echo "$trace" | tail -1)"
  echo "$trace" | grep -q '"enter","screen":"drawLineArtTitle"' || fail "$root: no title in $trace"
done
exit $failed

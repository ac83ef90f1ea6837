#!/usr/bin/env bash
# Installs the player into scratch roots, as `make install DESTDIR=...` does and as
# the Debian package unpacks (dpkg -x), and plays 100 frames headless from each with
# no --data: the installed program finds its own data beside itself. The package
# passes lintian with no error or warning; the man page names the data folder of the
# prefix it was installed into.
# A Debug build (the sanitizers' too) is not built as released (no fortified calls),
# so lintian is asked only of the others.
#   install-test.sh BUILD_DIR SCRATCH_DIR [BUILD_TYPE]
set -u
build=$1 scratch=$2 config=${3:-}
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr --strip > "$scratch/install.log" 2>&1 ||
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
  if [ "$config" = Debug ]; then
    echo "a Debug build: its package is not checked with lintian" >&2
  elif ! command -v lintian > /dev/null; then
    fail "lintian is not installed (scripts/install-deps installs it)"
  elif [ -n "$deb" ]; then
    lintian -EviIL +pedantic "$deb" > "$scratch/lintian.log" 2>&1
    if grep -E '^(E|W): ' "$scratch/lintian.log"; then fail "lintian: errors or warnings"; fi
  fi
fi

for root in "${roots[@]}"; do
  exe=$root/usr/bin/retrace
  for f in usr/share/retrace/fonts16.fnt usr/share/man/man1/retrace.1.gz \
           usr/share/applications/retrace.desktop usr/share/doc/retrace/copyright \
           usr/share/doc/retrace/changelog.gz; do
    [ -s "$root/$f" ] || fail "$root: no $f"
  done
  for size in 16 22 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/retrace.png
    # The PNG's size, and its colour type 6: RGB with alpha.
    header=$(od -An -tx1 -j16 -N10 "$icon" 2> /dev/null | tr -d ' \n')
    printf -v want '%08x%08x0806' "$size" "$size"
    [ "$header" = "$want" ] || fail "$icon: not ${size}x${size} with transparency ($header)"
  done
  man=$(gzip -dc "$root/usr/share/man/man1/retrace.1.gz")
  echo "$man" | grep -qx '.I /usr/share/retrace' || fail "$root: the man page's FILES: $(echo "$man" | grep -A1 '^.SH FILES')"
  readelf -S "$exe" | grep -qE '\.symtab|\.comment' && fail "$root: $exe is not stripped"
  # From elsewhere, with nothing of the build around: the data beside the executable.
  version=$(cd / && "$exe" --version)
  echo "$version" | grep -qx "data: $root/usr/share/retrace" || fail "$root: --version says: $version"
  trace=$(cd / && "$exe" --headless --clock 12:00:00.00 --frames 100 --trace - 2> "$scratch/err")
  status=$?
  [ "$status" -eq 0 ] || fail "$root: status $status: $(cat "$scratch/err")"
  [ -s "$scratch/err" ] && fail "$root: it said: $(cat "$scratch/err")"
  echo "$trace" | tail -1 | grep -qx '{"frame":100,"event":"end","status":0}' ||
    fail "$root: the trace ends: $(echo "$trace" | tail -1)"
  echo "$trace" | grep -q '"enter","screen":"drawLineArtTitle"' || fail "$root: no title in $trace"
done

# Another prefix: the man page follows it.
DESTDIR="$scratch/opt" cmake --install "$build" --prefix /opt/retrace > "$scratch/install-opt.log" 2>&1 ||
  { cat "$scratch/install-opt.log"; fail "cmake --install --prefix /opt/retrace"; }
gzip -dc "$scratch/opt/opt/retrace/share/man/man1/retrace.1.gz" | grep -qx '.I /opt/retrace/share/retrace' ||
  fail "the man page of /opt/retrace does not name /opt/retrace/share/retrace"
exit $failed

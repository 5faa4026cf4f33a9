#!/usr/bin/env bash
# Builds the .deb with CPack and checks it without installing it for real: its control data,
# its contents, and that apt can resolve its dependencies on this Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/tarvolo_*.deb)
dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
for path in ./usr/bin/tarvolo ./usr/share/applications/org.tarvolo.Tarvolo.desktop \
            ./usr/share/metainfo/org.tarvolo.Tarvolo.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/tarvolo.png; do
    grep -q " $path\$" <<<"$contents" || { echo "missing from package: $path"; exit 1; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libavformat libsdl2; do
    grep -q "$lib" <<<"$depends" || { echo "package does not depend on $lib: $depends"; exit 1; }
done
# Dependency resolution as a fresh install would do it, simulated: nothing is installed.
apt-get install --simulate --no-install-recommends "$deb" >"$out/apt.log" 2>&1 ||
    { cat "$out/apt.log"; echo "apt cannot install the package"; exit 1; }
# Unpacked into a throwaway root, the program finds every library it links.
root="$out/root"
dpkg-deb -x "$deb" "$root"
if ldd "$root/usr/bin/tarvolo" | grep -q 'not found'; then
    ldd "$root/usr/bin/tarvolo"; echo "unresolved libraries"; exit 1
fi
echo "package check passed: $(basename "$deb")"

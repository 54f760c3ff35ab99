#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack into a scratch
# folder, checks its control fields, unpacks it with dpkg-deb -x (not
# installed: the unpacked /usr tree stands anywhere) and looks a book up
# through the unpacked korvelctl, whose plug-ins must come from the package.
# Usage: deb_package.sh SOURCE_DIR BUILD_DIR VERSION
set -uo pipefail
SOURCE_DIR=$1 BUILD_DIR=$2 VERSION=$3
. "$(dirname "$0")/common.sh"

cpack -G DEB -B "$scratch/out" --config "$BUILD_DIR/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log"; fail "cpack failed"; finish; }
deb=$(ls "$scratch"/out/korvel_"$VERSION"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { ls "$scratch/out"; fail "no korvel_${VERSION}_*.deb"; finish; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description too short: $(field Description)"
depends=$(field Depends)
# From the binaries (the window, korvelctl and the plug-ins), and what runs
# beside them.
for dep in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libcurl4 libpugixml1v5 libssl3 \
           qt6-qpa-plugins libqt6webenginecore6-bin qt6-translations-l10n; do
    [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x failed"
root=$scratch/root/usr
for f in bin/korvel bin/korvelctl lib/korvel/korvel lib/korvel/korvelctl lib/korvel/readme/index.html \
         lib/korvel/DLL/ndlfetch.so lib/korvel/DLL/bibfetch.so lib/korvel/DLL/gbooksfetch.so \
         share/applications/korvel.desktop share/icons/hicolor/48x48/apps/korvel.png \
         share/man/man1/korvelctl.1.gz; do
    [ -e "$root/$f" ] || fail "package lacks /usr/$f"
done
grep -q ", stripped" <<<"$(file -L "$root/lib/korvel/korvel")" || fail "the program is not stripped"
[ "$("$root/bin/korvelctl" --version)" = "korvelctl $VERSION" ] || fail "unpacked korvelctl --version"

lookup_through "$root/bin/korvelctl"
finish

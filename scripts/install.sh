#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in in Release and installs it:
#   VST3 bundle  -> ~/.vst3/ZIB Velka.vst3 (an older copy is replaced)
#   Standalone   -> /usr/local/bin/zib-velka (override with PREFIX=...)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
prefix="${PREFIX:-/usr/local}"
build="$root/build-release"

export CCACHE_NOHASHDIR=1
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$root/.cache/ccache}"

bash "$root/scripts/setup-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_TESTS=OFF -DVELKA_BENCH=OFF
cmake --build "$build" -j "$jobs" --target ZibVelka_VST3 ZibVelka_Standalone

artefacts="$build/source/plugin/ZibVelka_artefacts/Release"
bundle_src="$artefacts/VST3/ZIB Velka.vst3"
app_src="$artefacts/Standalone/ZIB Velka"

# The new bundle is staged beside the old one and swapped in, so a host never
# sees a half-copied bundle.
vst3_dir="$HOME/.vst3"
bundle_dst="$vst3_dir/ZIB Velka.vst3"
mkdir -p "$vst3_dir"
staging="$(mktemp -d "$vst3_dir/.zib-velka-install.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
cp -a "$bundle_src" "$staging/"
# Installed without symbols and debug sections, as plug-ins ship; the build
# tree keeps the full binary.
strip --strip-unneeded "$staging/ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so"
rm -rf "$bundle_dst"
mv "$staging/ZIB Velka.vst3" "$bundle_dst"

sudo=""
if [ ! -w "$prefix/bin" ] && [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
$sudo install -d "$prefix/bin"
$sudo install -s -m 0755 "$app_src" "$prefix/bin/zib-velka"

echo
echo "Installed ZIB Velka 1.0.0:"
echo "  VST3 plug-in: $bundle_dst"
echo "                ($bundle_dst/Contents/x86_64-linux/ZIB Velka.so)"
echo "  Standalone:   $prefix/bin/zib-velka"

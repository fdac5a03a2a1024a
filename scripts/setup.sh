#!/usr/bin/env bash
# Installs everything Harmora needs on Debian 12. Safe to run again.
# With "windows", also what the Windows cross-build and its tests under Wine need.
set -euo pipefail

packages=(
    build-essential cmake pkg-config git
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libcurl4-openssl-dev
    libjack-jackd2-dev libasound2-dev jackd2
    libfreetype-dev libfontconfig1-dev
    fonts-dejavu-core  # a sans-serif with a bold face for the panel's texts
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
    libfftw3-dev
    librubberband-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    alsa-utils  # its recorded voice is what the sound measures are judged on
    espeak-ng  # sings the phrase the sound measures and the benchmarks shift, made at run time
    imagemagick  # the standalone smoke test's screenshot and its probe pixels
    clang libclang-rt-14-dev
    lame  # encodes the MP3 files that the loading tests make at run time
)

windows_packages=(
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine wine64
    dpkg-dev  # unpacks the source packages of the libraries built for Windows
)
[ "${1:-}" = windows ] && packages+=("${windows_packages[@]}")

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The Windows libraries are built from Debian's source packages, taken from the same
# places the machine already installs its packages from.
need_update=false
if [ "${1:-}" = windows ]; then
    changed="$("${sudo_cmd[@]}" bash "$(dirname "$0")/source-entries.sh" /etc/apt /etc/apt/sources.list.d)"
    [ -z "$changed" ] || need_update=true
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks about real-time priority on install; answer for it.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif [ "$need_update" = true ]; then
    "${sudo_cmd[@]}" apt-get update -qq
fi

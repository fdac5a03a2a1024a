#!/usr/bin/env bash
# Builds the Windows (MinGW-w64) static libraries that the Windows build links, from
# Debian's own source packages, into the prefix given as the first argument:
# FLAC, Ogg, Vorbis, libpng, libjpeg, FFTW (single precision, with its threads library)
# and GoogleTest. zlib comes from Debian's MinGW package.
#
# Each library is built once: a stamp in the prefix names the source version it came
# from, so running again does nothing until Debian's version changes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
work="$prefix/.work"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
jobs="$(nproc)"
mkdir -p "$work" "$prefix/stamps"

# Fetches and unpacks a Debian source package once; prints its folder.
source_folder() {
    local package="$1"
    local version
    version="$(apt-cache showsrc "$package" | awk '/^Version:/ { print $2; exit }')"
    [ -n "$version" ] || { echo "no source package $package (is the deb-src entry there?)" >&2; return 1; }
    # The epoch's colon would break make's rules in the build folder's path.
    local unpacked="$work/$package-${version#*:}"
    if [ ! -d "$unpacked" ]; then
        rm -rf "$work/fetch-$package"
        mkdir -p "$work/fetch-$package"
        (cd "$work/fetch-$package" && apt-get source -qq "$package=$version" >/dev/null 2>&1)
        local folder
        folder="$(find "$work/fetch-$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        mv "$folder" "$unpacked"
        rm -rf "$work/fetch-$package"
    fi
    echo "$unpacked"
}

cmake_library() {
    local src="$1" name="$2"
    shift 2
    cmake -S "$src" -B "$work/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DHARMORA_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
          -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
    cmake --build "$work/build-$name" -j "$jobs"
    cmake --install "$work/build-$name"
}

build_ogg() {
    cmake_library "$1" ogg -DINSTALL_DOCS=OFF
}

build_vorbis() {
    cmake_library "$1" vorbis
}

build_flac() {
    # The hardening options pull in a separate libssp that the static link does not carry.
    cmake_library "$1" flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
    # Without FLAC__NO_DLL the headers declare every function as imported from a DLL.
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DFLAC__NO_DLL|' "$prefix/lib/pkgconfig/flac.pc"
}

build_png() {
    cmake_library "$1" png -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

build_jpeg() {
    cmake_library "$1" jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
    # The framework reads the library's internal declarations too.
    install -m 644 "$1/jpegint.h" "$prefix/include/"
    # The framework includes the header inside a namespace of its own, after the Windows
    # headers, and uses that namespace's boolean (unsigned char, as the library is built
    # with): declare it there even when the Windows headers have declared theirs.
    sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$prefix/include/jconfig.h"
}

build_fftw() {
    # Its own aligned allocator: MinGW's malloc gives only 16-byte alignment.
    local build="$work/build-fftw"
    rm -rf "$build" && mkdir -p "$build"
    (cd "$build" && "$1/configure" --host="$host" --prefix="$prefix" --enable-float --enable-threads \
        --with-our-malloc --enable-sse2 --disable-shared --enable-static --disable-fortran \
        --disable-doc CC="$host-gcc-posix")
    make -C "$build" -j "$jobs"
    make -C "$build" install
}

build_googletest() {
    cmake_library "$1" googletest -Dgtest_force_shared_crt=OFF
}

# Runs one library's build once, with its output in a log shown only when it fails.
build_once() {
    local package="$1" step="$2"
    local src
    src="$(source_folder "$package")"
    local stamp="$prefix/stamps/$(basename "$src")"
    [ -f "$stamp" ] && return 0
    echo "building $(basename "$src") for Windows"
    # In a subshell of its own, not in a condition, so that the first failing command stops it.
    local status=0
    set +e
    ( set -e; "$step" "$src" ) >"$work/$package.log" 2>&1
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$work/$package.log"
        echo "building $package for Windows failed; its log is $work/$package.log" >&2
        return 1
    fi
    touch "$stamp"
}

packages=(fftw3 libogg libvorbis flac libpng1.6 libjpeg-turbo googletest)
for package in "${packages[@]}"; do source_folder "$package" >/dev/null; done

# FFTW's configure and build are the longest and need no other library: they run beside
# the others.
build_once fftw3 build_fftw &
fftw=$!
build_once libogg build_ogg
build_once libvorbis build_vorbis
build_once flac build_flac
build_once libpng1.6 build_png
build_once libjpeg-turbo build_jpeg
build_once googletest build_googletest
wait "$fftw"

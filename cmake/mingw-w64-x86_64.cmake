# Cross-builds Harmora for 64-bit Windows with Debian's MinGW-w64 (posix threads, for
# std::thread and std::mutex) and runs what it builds under Wine.
#
# HARMORA_WINDOWS_PREFIX names the folder holding the Windows builds of the libraries
# (scripts/windows-libraries.sh fills it); it defaults to the build folder's own.
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (triplet x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${triplet}-gcc-posix)
set (CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set (CMAKE_RC_COMPILER ${triplet}-windres)

# Static runtime: the programs and the plug-in import only the system's own DLLs.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program (HARMORA_WINE NAMES wine64 wine REQUIRED)
set (CMAKE_CROSSCOMPILING_EMULATOR ${HARMORA_WINE})

if (NOT HARMORA_WINDOWS_PREFIX)
    set (HARMORA_WINDOWS_PREFIX ${CMAKE_BINARY_DIR}/windows-prefix)
endif()
set (HARMORA_WINDOWS_PREFIX ${HARMORA_WINDOWS_PREFIX} CACHE PATH "Windows builds of the libraries")
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HARMORA_WINDOWS_PREFIX)

set (CMAKE_FIND_ROOT_PATH ${HARMORA_WINDOWS_PREFIX} /usr/${triplet})
# Searched below each root, as a Unix system's own prefixes are.
list (APPEND CMAKE_SYSTEM_PREFIX_PATH /)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The framework's CMake support is the host's: its module sources build for any target
# and its Linux juceaide only writes the generated sources.
execute_process (COMMAND gcc -print-multiarch OUTPUT_VARIABLE host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
file (GLOB juce_config_dirs /usr/lib/${host_multiarch}/cmake/JUCE-*)
list (GET juce_config_dirs 0 JUCE_DIR)
set (JUCE_DIR ${JUCE_DIR} CACHE PATH "The host's JUCE CMake support")

# pkg-config looks only at the Windows libraries.
set (ENV{PKG_CONFIG_LIBDIR} "${HARMORA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${triplet}/lib/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

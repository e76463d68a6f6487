# The page's WebAssembly, built by Debian's clang-14 for wasm32-wasi with the
# WASI C library (wasi-libc) and libc++ (libc++-dev-wasm32,
# libclang-rt-14-dev-wasm32). Not Debian's emscripten 3.1.6: its libc++ has no
# std::to_chars for double, and the record editing, the picture and the table
# rows write every number through it. The module is a WASI "reactor" (no
# main; _initialize runs the constructors), and the page's script loads it
# with a few lines of its own, so nothing but the .wasm and one script reach
# the browser. When optimising, clang runs binaryen's wasm-opt over the linked
# module if it is on the PATH (tools/deps.sh web installs Debian's binaryen):
# 251 KB in place of 299 KB, and the same bits, which the page's tests hold
# against the executables.
#
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=web/wasm32-wasi.cmake

set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

find_program(BEAMVIB_WASM_CXX NAMES clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${BEAMVIB_WASM_CXX})
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# C for NLopt's sources, the design panel's optimiser (web/nlopt_wasm.cmake).
find_program(BEAMVIB_WASM_CC NAMES clang-14 REQUIRED)
set(CMAKE_C_COMPILER ${BEAMVIB_WASM_CC})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)

# The libraries are the Debian packages' own, in the usual multiarch places
# that clang finds for this target by itself.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# A reactor module: no entry point, the exports are the page's functions.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--strip-all")

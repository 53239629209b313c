# 32-bit x86 Linux build with the host's GCC (-m32, Debian's g++-multilib) against Debian's
# i386 libraries: the benchmarks of the product's instruction set beside 32-bit SDL2.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Position-dependent code, as mingw-w64 makes for the product: Debian's GCC makes
# position-independent executables by default, which in 32-bit code gives up a register.
set(CMAKE_C_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_CXX_FLAGS_INIT "-m32 -fno-pie")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -no-pie")
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)

# Debian keeps the i386 libraries and their CMake package files under this multiarch name.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config reads the i386 package files only (SDL2 of the graphics library's display drivers).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")

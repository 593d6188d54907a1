# 32-bit x86 with SSE2 (doubles in SSE2 registers, not the x87's wider
# ones), on a 64-bit Debian machine with g++-12-multilib.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
# g++-12-multilib leaves out the folder of asm headers that -m32 looks
# for; the x86-64 ones serve.
if(NOT EXISTS /usr/include/asm AND EXISTS /usr/include/x86_64-linux-gnu/asm)
  set(_trifacet_asm "${CMAKE_BINARY_DIR}/m32-include")
  file(MAKE_DIRECTORY "${_trifacet_asm}")
  file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm "${_trifacet_asm}/asm" SYMBOLIC)
  string(APPEND CMAKE_C_FLAGS_INIT " -isystem ${_trifacet_asm}")
  string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${_trifacet_asm}")
endif()
# The machine's libpng is for x86-64: the viewer is built for SVG alone.
set(CMAKE_DISABLE_FIND_PACKAGE_PNG TRUE)

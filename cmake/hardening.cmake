# The hardening that Debian's dpkg-buildflags gives its packages, for the
# optimised builds with GCC or Clang: fortified libc calls, a strong stack
# protector, format strings checked, position-independent executables, and a
# global offset table that is read-only from the start (relro and bindnow).
# Sanitizer and fuzz builds go without: fortified calls hide faults from
# AddressSanitizer. TRIFACET_HARDENING=OFF leaves the flags to whoever
# builds (a distribution with its own).
option(TRIFACET_HARDENING "Build the optimised builds with the hardening flags of Debian's packages" ON)
# "hardened" where this build has them all, for the package's check.
set(TRIFACET_HARDENED "")

if(TRIFACET_HARDENING AND NOT MSVC AND NOT TRIFACET_SANITIZE AND NOT TRIFACET_TSAN AND NOT TRIFACET_FUZZ)
  # Fortified calls need the optimiser; the debug build has none.
  set(_optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${_optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      "$<${_optimised}:-fstack-protector-strong;-Wformat;-Werror=format-security>")

  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()

  # ELF linkers only (not macOS's).
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" TRIFACET_LINKER_RELRO_NOW)
  if(TRIFACET_LINKER_RELRO_NOW)
    add_link_options("$<${_optimised}:LINKER:-z,relro,-z,now>")
    if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
      set(TRIFACET_HARDENED hardened)
    endif()
  endif()
endif()

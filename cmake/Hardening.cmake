# The hardening flags that Debian's dpkg-buildflags gives with hardening=+all
# (fortify, stackprotectorstrong, pie, relro, bindnow), for every target of the
# project, so that the package holds a hardened executable.
# They are ELF and glibc flags: for Windows, mingw-w64's linker already marks
# the programs for address randomisation and no-execute data (--dynamicbase,
# --nxcompat, --high-entropy-va are its defaults).
if(NOT VELMOR_HARDENING OR WIN32)
  return()
endif()

# Fortified calls need an optimising build; at -O0 glibc only warns that they are off.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_compile_options(-fstack-protector-strong)

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Full RELRO: every symbol is bound at start, then the relocation tables are
# made read-only.
add_link_options(LINKER:-z,relro LINKER:-z,now)

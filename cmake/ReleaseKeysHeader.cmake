# Writes the header with the release keys that the launcher trusts.
# Run with -DKEYS=<keys, comma-separated> -DLOCAL_PUBLIC_KEY=<file or empty> -DHEADER=<file>.

string(REPLACE "," ";" keys "${KEYS}")
if(LOCAL_PUBLIC_KEY)
  file(READ ${LOCAL_PUBLIC_KEY} local_key)
  string(STRIP "${local_key}" local_key)
  list(APPEND keys "${local_key}")
endif()
list(LENGTH keys count)
set(entries "")
foreach(key IN LISTS keys)
  string(APPEND entries "    \"${key}\",\n")
endforeach()
file(WRITE ${HEADER} "#pragma once

// Generated while building from VELMOR_RELEASE_KEYS (and the local site's key
// when the launcher is built for it); change the setting, not this file.

#include <array>
#include <string_view>

namespace velmor::build {

// Public keys in the form velmor-release keygen prints; empty: manifests are taken unsigned.
inline constexpr std::array<std::string_view, ${count}> release_keys = {
${entries}};

}  // namespace velmor::build
")

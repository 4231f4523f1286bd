# The studio's apt repository, when the build names one: the Debian package
# then ships an apt source for it, /etc/apt/sources.list.d/velmor-launcher.sources
# (a conffile, set aside while the package is removed), and the key that signs
# it under /usr/share/keyrings, which the source's Signed-By names, so that apt
# trusts that key for that repository alone. Without the two settings the
# package ships neither. They go into the package only: `cmake --install`
# leaves them out (component apt_source).
set(VELMOR_APT_SOURCE "")
if(VELMOR_APT_REPOSITORY STREQUAL "" AND VELMOR_APT_SIGNING_KEY STREQUAL "")
  return()
endif()
if(VELMOR_APT_REPOSITORY STREQUAL "" OR VELMOR_APT_SIGNING_KEY STREQUAL "")
  message(FATAL_ERROR "VELMOR_APT_REPOSITORY and VELMOR_APT_SIGNING_KEY are set together: "
                      "the repository's URL and the public key that signs it")
endif()
if(NOT VELMOR_APT_REPOSITORY MATCHES "^https?://[^ \t\r\n\"#]+$")
  message(FATAL_ERROR "VELMOR_APT_REPOSITORY is not an http or https URL: \"${VELMOR_APT_REPOSITORY}\"")
endif()
if(NOT EXISTS "${VELMOR_APT_SIGNING_KEY}" OR IS_DIRECTORY "${VELMOR_APT_SIGNING_KEY}")
  message(FATAL_ERROR "VELMOR_APT_SIGNING_KEY: no file at ${VELMOR_APT_SIGNING_KEY}")
endif()

# apt reads a keyring file by its name: ".asc" armored, ".gpg" binary. A
# secret key would be published with the package: refused.
file(READ "${VELMOR_APT_SIGNING_KEY}" key_text LIMIT 4096)
file(READ "${VELMOR_APT_SIGNING_KEY}" key_first_byte LIMIT 1 HEX)
if(key_text MATCHES "-----BEGIN PGP PRIVATE KEY BLOCK-----" OR key_first_byte MATCHES "^(9[4-7]|c5)$")
  message(FATAL_ERROR "VELMOR_APT_SIGNING_KEY is a secret key: give the public key "
                      "(gpg --export ${VELMOR_APT_SIGNING_KEY} or gpg --armor --export)")
elseif(key_text MATCHES "^-----BEGIN PGP PUBLIC KEY BLOCK-----")
  set(keyring_name velmor-launcher-archive-keyring.asc)
elseif(key_first_byte MATCHES "^(9[89ab]|c6)$")
  set(keyring_name velmor-launcher-archive-keyring.gpg)
else()
  message(FATAL_ERROR "VELMOR_APT_SIGNING_KEY is not an OpenPGP public key: ${VELMOR_APT_SIGNING_KEY}")
endif()

set(keyring_folder /usr/share/keyrings)
set(VELMOR_APT_KEYRING ${keyring_folder}/${keyring_name})
set(VELMOR_APT_SOURCE /etc/apt/sources.list.d/velmor-launcher.sources)
set(apt_out ${CMAKE_BINARY_DIR}/generated/apt)
configure_file(data/package/velmor-launcher.sources.in ${apt_out}/velmor-launcher.sources @ONLY)
configure_file(${VELMOR_APT_SIGNING_KEY} ${apt_out}/${keyring_name} COPYONLY)
file(WRITE ${apt_out}/conffiles "${VELMOR_APT_SOURCE}\n")
foreach(script preinst postrm)
  configure_file(data/package/apt-source-${script}.in ${apt_out}/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
# Debian's own packages must not add apt sources; entering its studio's
# repository is what this package is for.
file(WRITE ${apt_out}/velmor-launcher
     "velmor-launcher: package-installs-apt-sources [etc/apt/sources.list.d/velmor-launcher.sources]\n")

install(FILES ${apt_out}/velmor-launcher.sources DESTINATION /etc/apt/sources.list.d
        COMPONENT apt_source EXCLUDE_FROM_ALL)
install(FILES ${apt_out}/${keyring_name} DESTINATION ${keyring_folder}
        COMPONENT apt_source EXCLUDE_FROM_ALL)
install(FILES ${apt_out}/velmor-launcher DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        COMPONENT apt_source EXCLUDE_FROM_ALL)

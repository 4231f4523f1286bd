# Makes the local site's release signing key with velmor-release, as a studio
# would, and keeps its public key beside it for the launcher's build.
# Run with -DTOOL=<velmor-release> -DSECRET_KEY=<file> -DPUBLIC_KEY=<file>.

# Both halves are made together: a secret key without its public half is made
# anew, with the public key file that keygen writes beside it.
get_filename_component(folder ${SECRET_KEY} DIRECTORY)
get_filename_component(stem ${SECRET_KEY} NAME_WLE)
file(REMOVE ${SECRET_KEY} ${PUBLIC_KEY} ${folder}/${stem}.pub.pem)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${TOOL} keygen --secret-key ${SECRET_KEY}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velmor-release keygen failed: ${errors}")
endif()
# The public key stands alone on the last line.
string(STRIP "${output}" output)
string(REGEX MATCH "[^\n]+$" public_key "${output}")
file(WRITE ${PUBLIC_KEY} "${public_key}\n")

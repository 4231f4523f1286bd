# The build's check of VELMOR_RELEASE_KEYS: which points lie on P-256, and a
# configure that is refused, naming the key, when one does not.
# Run with -DSOURCE_DIR=<the project> -DWORK_DIR=<an empty folder for a build tree>.

include(${SOURCE_DIR}/cmake/P256Point.cmake)

# Each case: a name, the key, and whether it lies on the curve.
set(cases
  "the curve's generator|BGsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfU=|TRUE"
  "the generator's negation|BGsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWsBy9HAHlgGVxGBS1g/Bh6dQxzKmUzqExNEm/l8hArgo=|TRUE"
  "a key made by the openssl tool|BBa0nR7rlSCqZ8jb9kZW8fDA1FO0kbJHnuAfjQTiCNRd49x/cSLbgsZ6QBSr5xKZ97PEErPFz+XfcgJkSG8zyao=|TRUE"
  "that key with Y one off|BBa0nR7rlSCqZ8jb9kZW8fDA1FO0kbJHnuAfjQTiCNRd49x/cSLbgsZ6QBSr5xKZ97PEErPFz+XfcgJkSG8zyas=|FALSE"
  "X and Y zero|BAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=|FALSE"
  "X and Y all ones, above p|BP//////////////////////////////////////////////////////////////////////////////////8=|FALSE"
  "a compressed form's first byte|AmsX0fLhLEJH+Lzm5WOkQPJ3A32BLeszoPShOUXYmMKWT+NC4v4af5uO5+tKfA+eFivOM1drMV7Oy7ZAaDe/UfU=|FALSE"
)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 key)
  list(GET fields 2 expected)
  velmor_is_p256_point("${key}" on_curve)
  if(NOT on_curve STREQUAL expected)
    message(SEND_ERROR "${name}: on the curve is ${on_curve}, expected ${expected}")
  endif()
endforeach()

set(off_curve "BBa0nR7rlSCqZ8jb9kZW8fDA1FO0kbJHnuAfjQTiCNRd49x/cSLbgsZ6QBSr5xKZ97PEErPFz+XfcgJkSG8zyas=")
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_PAGE=OFF
          -DVELMOR_SITE_URL=https://play.example.invalid -DVELMOR_RELEASE_KEYS=${off_curve}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${WORK_DIR})
string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
set(expected "VELMOR_RELEASE_KEYS: \"${off_curve}\" is not a public key on P-256 (its point is not on the curve)")
if(status EQUAL 0)
  message(SEND_ERROR "a build with a key off the curve was configured")
endif()
string(FIND "${errors}" "${expected}" found)
if(found EQUAL -1)
  message(SEND_ERROR "the configure error does not say: ${expected}\nit says: ${errors}")
endif()

# The tests' temporary folder, run by ctest around the tests: MODE=fresh empties it before the
# first test, MODE=check fails after the last one, naming whatever a test left in it.
if(MODE STREQUAL "fresh")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
elseif(MODE STREQUAL "check")
  file(GLOB left LIST_DIRECTORIES true RELATIVE "${DIR}" "${DIR}/*")
  if(left)
    list(JOIN left ", " names)
    message(FATAL_ERROR "tests left these behind in ${DIR}: ${names}")
  endif()
else()
  message(FATAL_ERROR "MODE must be fresh or check, not '${MODE}'")
endif()

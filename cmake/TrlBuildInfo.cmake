# The version and build of the programs, for their --version. The build is the commit the tree was
# built from; the header is rewritten only when that changes, so a build without a new commit
# recompiles nothing.
if(CMAKE_SCRIPT_MODE_FILE)
  set(build "unknown")
  find_program(git_program git)
  if(git_program)
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} describe --always --dirty
                    OUTPUT_VARIABLE described RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0 AND described)
      set(build "${described}")
    endif()
  endif()
  set(text "#pragma once\n#define TRL_VERSION \"${VERSION}\"\n#define TRL_BUILD \"${build}\"\n")
  set(old "")
  if(EXISTS ${OUT})
    file(READ ${OUT} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${OUT} "${text}")
  endif()
  return()
endif()

set(TRL_BUILDINFO_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_target(trl_buildinfo_header
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUT=${TRL_BUILDINFO_DIR}/trlbuildinfo.h -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${TRL_BUILDINFO_DIR}/trlbuildinfo.h
  COMMENT "" VERBATIM)
add_library(trl_buildinfo INTERFACE)
target_include_directories(trl_buildinfo INTERFACE ${TRL_BUILDINFO_DIR})
add_dependencies(trl_buildinfo trl_buildinfo_header)

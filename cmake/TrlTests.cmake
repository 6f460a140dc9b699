# trl_add_test(NAME name SOURCES ... LIBS ... [THREADS] [STORE] [TIMEOUT seconds] [LABELS ...])
# Qt Test programs registered with CTest; window tests run on the offscreen platform.
# STORE marks a test of the PostgreSQL readings store: it runs against the throwaway server of the fixture
# `pgserver` (tests/support/pgserver.sh, started before the first such test and stopped after the last),
# gets the label `store`, and finds the server in its environment: TRL_TEST_STORE (a conninfo naming the
# database postgres as its superuser; each test makes a database of its own, see pgtestdb.h),
# TRL_TEST_PGBIN (the server's programs) and TRL_TEST_PGSERVER_DIR (its folder).
# THREADS marks a test whose subject is work on more than one thread (the pools, the load, the save, the
# workbook, the engine and the polls; the window tests drive the same code and are left out to keep a
# sanitizer run short): it gets the CTest label `threads` and joins the target trl_threads_tests, so a ThreadSanitizer build can make
# just those tests and the programs they start (cmake --build --preset tsan --target trl_threads_tests;
# ctest --preset tsan -L threads).
set(TRL_DEFAULT_TEST_TIMEOUT 300)
add_custom_target(trl_threads_tests)

# The store tests' server lives under /tmp, named by the build folder: a socket path must stay short
# (107 bytes), and run as root the server runs as the user postgres, who must reach its folder.
string(MD5 TRL_BUILD_HASH "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${TRL_BUILD_HASH}" 0 12 TRL_BUILD_HASH)
set(TRL_PGSERVER_DIR /tmp/trl-pg-${TRL_BUILD_HASH})
file(GLOB TRL_PGBIN_DIRS LIST_DIRECTORIES true /usr/lib/postgresql/*/bin)
list(SORT TRL_PGBIN_DIRS COMPARE NATURAL ORDER DESCENDING)
# Without a server installed the fixture fails and says so (scripts/deps.sh installs one).
set(TRL_PGBIN "")
if(TRL_PGBIN_DIRS)
  list(GET TRL_PGBIN_DIRS 0 TRL_PGBIN)
endif()
set(TRL_PGSERVER ${PROJECT_SOURCE_DIR}/tests/support/pgserver.sh)
add_test(NAME pgserver_start COMMAND ${CMAKE_COMMAND} -E env PGBIN=${TRL_PGBIN} ${TRL_PGSERVER} start ${TRL_PGSERVER_DIR})
add_test(NAME pgserver_stop COMMAND ${CMAKE_COMMAND} -E env PGBIN=${TRL_PGBIN} ${TRL_PGSERVER} stop ${TRL_PGSERVER_DIR}
                                    --remove)
set_tests_properties(pgserver_start PROPERTIES FIXTURES_SETUP pgserver LABELS store TIMEOUT 120)
set_tests_properties(pgserver_stop PROPERTIES FIXTURES_CLEANUP pgserver LABELS store TIMEOUT 120)

function(trl_add_test)
  cmake_parse_arguments(T "THREADS;STORE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TRL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TRL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_STORE)
    list(APPEND env "TRL_TEST_STORE=host=${TRL_PGSERVER_DIR} dbname=postgres user=postgres" "TRL_TEST_PGBIN=${TRL_PGBIN}"
         "TRL_TEST_PGSERVER_DIR=${TRL_PGSERVER_DIR}")
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED pgserver)
    list(APPEND T_LABELS store)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${TRL_DEFAULT_TEST_TIMEOUT})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT})
  if(T_THREADS)
    list(APPEND T_LABELS threads)
    add_dependencies(trl_threads_tests ${T_NAME})
  endif()
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# trl_add_test(NAME name SOURCES ... LIBS ... [THREADS] [TIMEOUT seconds] [LABELS ...])
# Qt Test programs registered with CTest; window tests run on the offscreen platform.
# THREADS marks a test whose subject is work on more than one thread (the pools, the load, the save, the
# workbook, the engine and the polls; the window tests drive the same code and are left out to keep a
# sanitizer run short): it gets the CTest label `threads` and joins the target trl_threads_tests, so a ThreadSanitizer build can make
# just those tests and the programs they start (cmake --build --preset tsan --target trl_threads_tests;
# ctest --preset tsan -L threads).
set(TRL_DEFAULT_TEST_TIMEOUT 300)
add_custom_target(trl_threads_tests)

function(trl_add_test)
  cmake_parse_arguments(T "THREADS" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TRL_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TRL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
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

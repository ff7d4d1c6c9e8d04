# zy_add_library(<target> [DEPS <libs...>])
# One static library per folder, built from every .cpp/.h in the folder
# the CMakeLists.txt stands in.
function(zy_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT sources)
    # An empty folder still yields a target so that dependants link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "// no units yet\n")
    set(sources ${stub})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# With ZY_SANITIZE or ZY_TSAN, every test and fuzz replay runs with these:
# the first report ends the program with a failure; leaks found in libraries
# the project does not build are listed, each by name, in
# tests/support/lsan.supp.
set(ZY_SANITIZER_ENV)
set(ZY_TEST_TIMEOUT 300)
if(ZY_SANITIZE)
  set(ZY_TEST_TIMEOUT 900)
  set(ZY_ASAN_OPTIONS "halt_on_error=1:strict_init_order=1")
  set(ZY_SANITIZER_ENV
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
endif()
if(ZY_TSAN)
  set(ZY_TEST_TIMEOUT 900)
  set(ZY_SANITIZER_ENV "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")
endif()
# Tests that show pages: the web engine's own code frees some of its objects
# with the size of another type, and the graphics driver it loads leaves
# blocks behind whose library is unloaded before the end (no name to suppress
# them by); the sanitizer would report either in every one of these tests.
set(ZY_WEB_TESTS "Web|GuiTest$")

# zy_add_tests(<folder> LIBS <libs...> [MAIN core|qt])
# Every tests/<folder>/*Test.cpp becomes one test program. A file named
# *GuiTest.cpp needs a real window (or the web engine): it gets the ctest
# label "gui" and runs on the X server that `make test` starts with xvfb-run;
# all other tests run on the offscreen platform.
function(zy_add_tests folder)
  cmake_parse_arguments(ARG "" "MAIN" "LIBS" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN qt)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.h)
  string(REPLACE "/" "_" prefix "${folder}")
  # The folder's fixtures are compiled once, into a library every test of the
  # folder links.
  set(deps ${ARG_LIBS} zytest_${ARG_MAIN} GTest::gtest GTest::gmock)
  list(FILTER helpers INCLUDE REGEX "\\.cpp$")
  if(helpers)
    set(fixtures testfix_${prefix})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.h)
    add_library(${fixtures} STATIC ${helpers} ${headers})
    target_include_directories(${fixtures} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                                  ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${fixtures} PUBLIC ${deps})
    list(APPEND deps ${fixtures})
  endif()
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(exe test_${prefix}_${name})
    add_executable(${exe} ${src})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${deps})
    add_test(NAME ${prefix}/${name} COMMAND ${exe})
    # The engine's pages run in the program's own helper process, as in the
    # program (which finds it beside itself).
    add_dependencies(${exe} zypandrel_webprocess)
    set(env "ZY_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared"
            "ZY_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
            "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox"
            "QTWEBENGINEPROCESS_PATH=$<TARGET_FILE:zypandrel_webprocess>" ${ZY_SANITIZER_ENV})
    if(ZY_SANITIZE)
      set(asan ${ZY_ASAN_OPTIONS})
      if(name MATCHES "${ZY_WEB_TESTS}")
        string(APPEND asan ":new_delete_type_mismatch=0:detect_leaks=0")
      endif()
      list(APPEND env "ASAN_OPTIONS=${asan}")
    endif()
    if(name MATCHES "GuiTest$")
      # One X server serves every such test: run side by side, one test's
      # window takes the focus another test waits for.
      set_tests_properties(${prefix}/${name} PROPERTIES LABELS gui RESOURCE_LOCK zy_x_server
        ENVIRONMENT "${env};QT_QPA_PLATFORM=xcb" TIMEOUT ${ZY_TEST_TIMEOUT})
    else()
      set_tests_properties(${prefix}/${name} PROPERTIES
        ENVIRONMENT "${env};QT_QPA_PLATFORM=offscreen" TIMEOUT ${ZY_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()

# zy_add_fuzzer(<target> SOURCES <files...> LIBS <libs...> [QT])
# With ZY_FUZZ on, builds fuzz_<target> with libFuzzer (`make fuzz`);
# otherwise builds fuzzreplay_<target>, which runs every input of
# tests/fuzz/corpus/<target> once, as the ctest test fuzz/<target>.
function(zy_add_fuzzer target)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  set(support zyfuzz_support)
  if(ARG_QT)
    set(support zyfuzz_qt)
  endif()
  set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${target})
  if(ZY_FUZZ)
    set(exe fuzz_${target})
    add_executable(${exe} ${ARG_SOURCES})
    target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    add_dependencies(zyfuzz_all ${exe})
  else()
    set(exe fuzzreplay_${target})
    add_executable(${exe} ${ARG_SOURCES}
                   ${PROJECT_SOURCE_DIR}/tests/fuzz/support/ReplayMain.cpp)
    add_test(NAME fuzz/${target} COMMAND ${exe} ${corpus})
    set(env "QT_QPA_PLATFORM=offscreen" ${ZY_SANITIZER_ENV})
    if(ZY_SANITIZE)
      list(APPEND env "ASAN_OPTIONS=${ZY_ASAN_OPTIONS}")
    endif()
    set_tests_properties(fuzz/${target} PROPERTIES LABELS fuzz ENVIRONMENT "${env}"
                         TIMEOUT ${ZY_TEST_TIMEOUT})
  endif()
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                            ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} ${support})
endfunction()

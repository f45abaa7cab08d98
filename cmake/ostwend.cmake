# Flags and helpers shared by every target of the project.

# Game arithmetic must never pick up host floating point behaviour: no contraction into fused
# multiply-add, no fast-math, SSE2 scalar floating point instead of x87 extended precision.
add_library(ostwend_flags INTERFACE)
target_compile_options(ostwend_flags INTERFACE
    -Wall -Wextra
    -ffp-contract=off -fno-fast-math
    $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-msse2 -mfpmath=sse>)
# Designated initializers leave members to their default member initializers on purpose. clang tells that form
# apart; g++ 12 has no separate switch for it, so it leaves out the whole check (clang keeps the positional one).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(ostwend_flags INTERFACE -Wno-missing-designated-field-initializers)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(ostwend_flags INTERFACE -Wno-missing-field-initializers)
endif()
target_include_directories(ostwend_flags INTERFACE ${PROJECT_SOURCE_DIR}/src)
# g++ 12's interprocedural mod/ref analysis can take a reference parameter whose elements a function only passes
# by value to another call for one it never reads, and then drop a caller's stores to the object it refers to:
# at -O1 and -O2 vu_rotate_matrix_exact built its rotation in a local matrix that the product never saw. The
# sanitizers hide it, so only the optimised build went wrong.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(ostwend_flags INTERFACE -fno-ipa-modref)
endif()

# mold links the many test, benchmark and replay programs several times faster than the default linker.
find_program(OSTWEND_MOLD mold)
if(OSTWEND_MOLD)
    target_link_options(ostwend_flags INTERFACE -fuse-ld=mold)
endif()

if(OSTWEND_SANITIZE)
    set(_ostwend_san -fsanitize=${OSTWEND_SANITIZE} -fno-omit-frame-pointer)
    if(OSTWEND_SANITIZE MATCHES "undefined")
        list(APPEND _ostwend_san -fno-sanitize-recover=undefined)
    endif()
    target_compile_options(ostwend_flags INTERFACE ${_ostwend_san})
    target_link_options(ostwend_flags INTERFACE ${_ostwend_san})
    if(OSTWEND_SANITIZE MATCHES "address")
        # Every shard, death test and launch starts a process: a position-dependent program leaves the loader no relative
        # relocations to apply (two thirds of a sanitizer program's start-up).
        target_link_options(ostwend_flags INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
    endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/precompiled.cmake)

# Unity builds compile a library's sources in batches: each batch parses the shared headers once. A batch of
# eight keeps an edit of one file cheap to rebuild.
# OSTWEND_TEST_UNITY_BATCH sets the suites' own batch size: their code compiles without optimisation, so most of a
# batch's time is parsing headers, which a larger batch parses once.
option(OSTWEND_UNITY_BUILD "Compile the sources of each library and suite in batches" ON)
set(OSTWEND_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set(OSTWEND_TEST_UNITY_BATCH "" CACHE STRING "Sources per unity batch of the test suites (empty: OSTWEND_UNITY_BATCH)")
# OSTWEND_LIBRARY_UNITY_BATCH sets the libraries' own batch size (a build that compiles them without optimisation
# spends most of a batch parsing headers too).
set(OSTWEND_LIBRARY_UNITY_BATCH "" CACHE STRING "Sources per unity batch of the libraries (empty: OSTWEND_UNITY_BATCH)")
# OSTWEND_TEST_COMPILE_JOBS caps how many of the suites' batches compile at once (Ninja), for the memory: a client
# suite batch of 64 sources holds about 4 GB under the sanitizers.
set(OSTWEND_TEST_COMPILE_JOBS "" CACHE STRING "Most suite batches compiled at once (empty: no cap)")
if(OSTWEND_TEST_COMPILE_JOBS)
    set_property(GLOBAL APPEND PROPERTY JOB_POOLS ostwend_test_compile=${OSTWEND_TEST_COMPILE_JOBS})
endif()
# ostwend_unity(<target> [<batch size>])
# A last batch of at most a quarter of the size joins the ones before it, which grow by as much: each batch parses
# the shared headers again (the field UI suite's 74 sources took 89 CPU-s as one batch under the sanitizers against
# 107 as 64 and 10; the client benchmarks' 39 at -O1 took 105-110 against 124-131 as 32 and 7).
function(ostwend_unity target)
    set(batch ${OSTWEND_UNITY_BATCH})
    if(ARGC GREATER 1 AND NOT "${ARGV1}" STREQUAL "")
        set(batch ${ARGV1})
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "[.](cpp|cxx|cc)$")
    list(LENGTH sources count)
    math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
    math(EXPR remainder "${count} - (${batches} - 1) * ${batch}")
    math(EXPR quarter "${batch} / 4")
    if(batches GREATER 1 AND remainder LESS_EQUAL quarter)
        math(EXPR batches "${batches} - 1")
        math(EXPR batch "(${count} + ${batches} - 1) / ${batches}")
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${OSTWEND_UNITY_BUILD}
        UNITY_BUILD_BATCH_SIZE ${batch} UNITY_BUILD_UNIQUE_ID OSTWEND_UNITY_ID)
endfunction()

# Test, fixture, replay and benchmark code of the sanitizer builds compiles without optimisation: it is most
# of what those builds compile, and its speed does not matter (the libraries it calls keep their flags).
set(OSTWEND_TEST_CODE_FLAGS "" CACHE STRING "Extra compile flags for test, fixture, replay and benchmark code")
function(ostwend_test_code target)
    if(OSTWEND_TEST_CODE_FLAGS)
        separate_arguments(_flags UNIX_COMMAND "${OSTWEND_TEST_CODE_FLAGS}")
        target_compile_options(${target} PRIVATE ${_flags})
    endif()
endfunction()

# OSTWEND_SHARED_LIBS makes each library a shared one: an edit then relinks that library alone, not every test,
# benchmark and replay program that uses it. The presets keep static ones: under clang a program can read an
# `inline constexpr std::string_view` of a bare literal with its start in its own copy of the literal and its end
# in the library's.
option(OSTWEND_SHARED_LIBS "Build the project's libraries as shared libraries" OFF)
if(OSTWEND_SHARED_LIBS)
    set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()

# Extra compile flags for the project's libraries (after the build's own), but those OSTWEND_LIBRARY_CODE_FLAGS_SKIP
# names (data, not ostwend_data), which keep the build's own.
set(OSTWEND_LIBRARY_CODE_FLAGS "" CACHE STRING "Extra compile flags for the project's libraries")
set(OSTWEND_LIBRARY_CODE_FLAGS_SKIP "" CACHE STRING "Libraries that keep the build's own flags (a list)")
function(ostwend_library_code target)
    string(REGEX REPLACE "^ostwend_" "" _name ${target})
    if(OSTWEND_LIBRARY_CODE_FLAGS AND NOT _name IN_LIST OSTWEND_LIBRARY_CODE_FLAGS_SKIP)
        separate_arguments(_flags UNIX_COMMAND "${OSTWEND_LIBRARY_CODE_FLAGS}")
        target_compile_options(${target} PRIVATE ${_flags})
    endif()
endfunction()

# OSTWEND_THREADS_ONLY builds the threads suite alone (the ThreadSanitizer build, which runs nothing else): each
# library and the fixtures compile only the sources that its tests' includes reach, a header bringing the source of
# its own name, and its includes in turn. A library that none of them reaches compiles to an empty object; the
# fixtures reached compile in the suite's own batch (tests/support). A source a header declares but does not name
# shows as a link error.
option(OSTWEND_THREADS_ONLY "Build only the threads suite and the sources its includes reach" OFF)
set(_ostwend_empty_source ${PROJECT_BINARY_DIR}/ostwend_nothing.cpp)
if(OSTWEND_THREADS_ONLY)
    file(GLOB_RECURSE _threads_seeds CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*_threads_test.cpp)
    set(_todo ${_threads_seeds})
    set(_reached "")
    while(_todo)
        list(POP_FRONT _todo _file)
        if(_file IN_LIST _reached)
            continue()
        endif()
        list(APPEND _reached ${_file})
        get_filename_component(_folder ${_file} DIRECTORY)
        file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(_line IN LISTS _lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _name "${_line}")
            foreach(_base ${_folder} ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
                if(EXISTS ${_base}/${_name})
                    get_filename_component(_header ${_base}/${_name} ABSOLUTE)
                    list(APPEND _todo ${_header})
                    string(REGEX REPLACE "[.]hpp$" ".cpp" _source ${_header})
                    if(NOT _source STREQUAL _header AND EXISTS ${_source})
                        list(APPEND _todo ${_source})
                    endif()
                    break()
                endif()
            endforeach()
        endforeach()
    endwhile()
    # An edit of any file read here configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_reached})
    set(OSTWEND_THREADS_REACHED ${_reached} CACHE INTERNAL "")
    file(WRITE ${_ostwend_empty_source}.new "// Generated: a library the threads suite does not reach.\n")
    file(COPY_FILE ${_ostwend_empty_source}.new ${_ostwend_empty_source} ONLY_IF_DIFFERENT)
endif()
# ostwend_threads_sources(<list variable>): with OSTWEND_THREADS_ONLY, keeps the sources the threads suite reaches
# (or the empty source if it reaches none of them).
function(ostwend_threads_sources variable)
    if(NOT OSTWEND_THREADS_ONLY)
        return()
    endif()
    set(kept "")
    foreach(source IN LISTS ${variable})
        get_filename_component(path ${source} ABSOLUTE)
        if(path IN_LIST OSTWEND_THREADS_REACHED)
            list(APPEND kept ${source})
        endif()
    endforeach()
    if(NOT kept)
        set(kept ${_ostwend_empty_source})
    endif()
    set(${variable} ${kept} PARENT_SCOPE)
endfunction()

# ostwend_add_library(<lib> [DEPS ...] [PRIVATE_DEPS ...] [EXCLUDE ...] [SOURCES ...])
# Makes the library ostwend_<lib> from every .cpp under src/<lib> (EXCLUDE names files to leave out; SOURCES names
# the only ones to take instead, for a part of a library that is a library of its own): static, or shared with
# OSTWEND_SHARED_LIBS.
function(ostwend_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;EXCLUDE;SOURCES" ${ARGN})
    if(ARG_SOURCES)
        list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
    else()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    endif()
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    ostwend_threads_sources(sources)
    if(OSTWEND_SHARED_LIBS)
        add_library(ostwend_${name} SHARED ${sources})
    else()
        add_library(ostwend_${name} STATIC ${sources})
    endif()
    target_link_libraries(ostwend_${name} PUBLIC ostwend_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    ostwend_unity(ostwend_${name} "${OSTWEND_LIBRARY_UNITY_BATCH}")
    ostwend_library_code(ostwend_${name})
    ostwend_precompiled(ostwend_${name} LIBRARY)
endfunction()

# ostwend_add_test_suite(<lib> [DEPS ...] [PROPERTIES ...] [EXCLUDE ...] [SWEEPS ...] [SHARD_CASES <n>])
# The GoogleTest program ostwend_<lib>_tests from every *_test.cpp under tests/<lib> (EXCLUDE names files that
# form a program of their own; SWEEPS names folders whose tests compile at the build's own flags, see
# ostwend_add_test).
function(ostwend_add_test_suite lib)
    cmake_parse_arguments(ARG "" "SHARD_CASES" "DEPS;PROPERTIES;EXCLUDE;SWEEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    set(sweeps "")
    foreach(folder IN LISTS ARG_SWEEPS)
        file(GLOB_RECURSE in_folder CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp)
        list(REMOVE_ITEM sources ${in_folder})
        list(APPEND sweeps ${in_folder})
    endforeach()
    if(sweeps)
        set(sweeps SWEEP_SOURCES ${sweeps})
    endif()
    set(shard_cases "")
    if(DEFINED ARG_SHARD_CASES)
        set(shard_cases SHARD_CASES ${ARG_SHARD_CASES})
    endif()
    ostwend_add_test(ostwend_${lib}_tests SOURCES ${sources} ${sweeps} DEPS ostwend_${lib} ${ARG_DEPS} ${shard_cases}
        PROPERTIES ${ARG_PROPERTIES})
endfunction()

# The sanitizer defaults, compiled once for every test and benchmark program.
add_library(ostwend_sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizer_defaults.cpp)
target_link_libraries(ostwend_sanitizer_defaults PRIVATE ostwend_flags)

# A GoogleTest program runs as CTest tests <program>.<n> of about OSTWEND_TEST_SHARD_CASES cases each, through
# GoogleTest's own sharding: a sanitizer program's start and leak check cost about a CPU-second, paid once per shard
# instead of once per case. 0 makes one CTest test of each case, found when CTest runs.
set(OSTWEND_TEST_SHARD_CASES 40 CACHE STRING "Cases per CTest test of a GoogleTest program (0: one test per case)")

# ostwend_add_test(<name> SOURCES ... [SWEEP_SOURCES ...] [DEPS ...] [PROPERTIES ...] [SHARD_CASES <n>] [NO_CTEST])
# One GoogleTest program, run in shards of about SHARD_CASES cases (default OSTWEND_TEST_SHARD_CASES), counted
# from the TEST lines of its sources. NO_CTEST builds the program only: its caller makes its CTest tests.
# SWEEP_SOURCES are cases that spend their time in their own loops (sweeps of words against reference rules
# written in the test): they compile at the build's own flags, never OSTWEND_TEST_CODE_FLAGS, in a batch of their
# own, with the rounding mode a run-time state.
function(ostwend_add_test name)
    cmake_parse_arguments(ARG "NO_CTEST" "SHARD_CASES" "SOURCES;SWEEP_SOURCES;DEPS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ostwend_flags ostwend_sanitizer_defaults ostwend_shard_environment
        ostwend_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_options(${name} PRIVATE -include ${OSTWEND_TEST_PRELUDE})
    ostwend_unity(${name} "${OSTWEND_TEST_UNITY_BATCH}")
    if(OSTWEND_TEST_COMPILE_JOBS)
        set_property(TARGET ${name} PROPERTY JOB_POOL_COMPILE ostwend_test_compile)
    endif()
    ostwend_test_code(${name})
    ostwend_precompiled(${name} TEST)
    if(ARG_SWEEP_SOURCES)
        add_library(${name}_sweeps OBJECT ${ARG_SWEEP_SOURCES})
        target_link_libraries(${name}_sweeps PRIVATE ostwend_flags ostwend_test_support ${ARG_DEPS} GTest::gtest
            GTest::gmock)
        # Some switch the host's rounding mode: an optimiser must not fold their operations at the default one.
        target_compile_options(${name}_sweeps PRIVATE -include ${OSTWEND_TEST_PRELUDE} -frounding-math)
        ostwend_unity(${name}_sweeps "${OSTWEND_TEST_UNITY_BATCH}")
        target_link_libraries(${name} PRIVATE ${name}_sweeps)
        list(APPEND ARG_SOURCES ${ARG_SWEEP_SOURCES})
    endif()
    if(ARG_NO_CTEST)
        return()
    endif()
    set(environment "OSTWEND_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(DEFINED ARG_SHARD_CASES)
        set(per_shard ${ARG_SHARD_CASES})
    else()
        set(per_shard ${OSTWEND_TEST_SHARD_CASES})
    endif()
    if(per_shard LESS_EQUAL 0)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            PROPERTIES ENVIRONMENT "${environment}" ${ARG_PROPERTIES})
        return()
    endif()
    set(cases 0)
    foreach(source IN LISTS ARG_SOURCES)
        file(STRINGS ${source} lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[(]")
        list(LENGTH lines count)
        math(EXPR cases "${cases} + ${count}")
    endforeach()
    math(EXPR shards "(${cases} + ${per_shard} - 1) / ${per_shard}")
    if(shards LESS 1)
        set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    # Death tests start the program again for their one case (cases run before them may have left threads, which
    # a plain fork would not carry).
    foreach(index RANGE ${last})
        add_test(NAME ${name}.${index} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${name}.${index} PROPERTIES ENVIRONMENT
            "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};GTEST_DEATH_TEST_STYLE=threadsafe"
            ${ARG_PROPERTIES})
    endforeach()
endfunction()

# Extra compile flags for the code a build runs but neither measures nor checks at its own flags: the benchmark
# programs' own code, the test fixtures and the road's driver. CI's smoke runs only check that each benchmark builds
# and runs, so its optimised build compiles them at -Og (the libraries, the program and the exactness suites keep
# the client's flags; a build whose benchmark figures count leaves this empty).
set(OSTWEND_HARNESS_CODE_FLAGS "" CACHE STRING "Extra compile flags for benchmark, fixture and road driver code")
function(ostwend_harness_code target)
    if(OSTWEND_HARNESS_CODE_FLAGS)
        separate_arguments(_flags UNIX_COMMAND "${OSTWEND_HARNESS_CODE_FLAGS}")
        target_compile_options(${target} PRIVATE ${_flags})
    endif()
endfunction()
function(ostwend_bench_code target)
    ostwend_test_code(${target})
    ostwend_harness_code(${target})
endfunction()

# ostwend_add_bench(<name> SOURCES ... [DEPS ...])
# One Google Benchmark program, its sources compiled in unity batches like the suites.
function(ostwend_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ostwend_flags ostwend_sanitizer_defaults ${ARG_DEPS} benchmark::benchmark
        benchmark::benchmark_main)
    ostwend_unity(${name})
    ostwend_bench_code(${name})
    if(OSTWEND_BUILD_TESTS OR OSTWEND_BUILD_EXACTNESS)
        # A smoke run keeps every benchmark building and running, one iteration each (a minimum time of 0 stops
        # after the first round, where any other grows the rounds and repeats each benchmark's set-up); speed is
        # read from the real runs. CI runs them in the optimised build, which builds the benchmarks anyway.
        # A benchmark that skips with an error still exits with 0: its report fails the smoke run.
        add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0 --benchmark_format=console)
        set_tests_properties(${name}.smoke PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
            ENVIRONMENT "OSTWEND_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    endif()
endfunction()

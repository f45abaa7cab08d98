# Precompiled headers (clang): the headers most batches include are parsed once for each set of compile options
# their users have (a batch must take one built with its own), for the targets compiled without optimisation: the
# sanitizer build's suites and fixtures, and its libraries at -O0. There a batch spends most of its time on headers.
# Measured (clang 19, ASan+UBSan, batches of 64, one core each, alternately): a client suite batch 109 and 110 CPU-s
# against 121 and 117 without, a client library batch 80 and 86 against 90 and 93. Not taken: a header for the
# libraries at -O1 (a data batch 125 and 117 against 130 and 117), and the header's code compiled once into an object
# of its own (-fpch-codegen -fpch-instantiate-templates): the suite batch took 114 and 122 with it, the object 9-33
# CPU-s a set, since what a batch instantiates is mostly the standard templates over its own types.
# With g++ (the optimised build) the libraries share one header, whatever their level: a library batch there spends
# most of its time in the front end. The suites', fixtures' and benchmarks' header is not taken there: g++ reads a
# header of 350 MB in each batch that takes it, which cost a small benchmark batch more than it saved.
option(OSTWEND_PRECOMPILED_HEADERS
    "Parse the most included headers once for each set of flags (clang: -O0 targets; g++: the libraries)" OFF)
set(_ostwend_pch OFF)
if(OSTWEND_PRECOMPILED_HEADERS)
    if(CMAKE_CXX_COMPILER_ID MATCHES "^(Clang|GNU)$")
        set(_ostwend_pch ON)
    else()
        message(STATUS "OSTWEND_PRECOMPILED_HEADERS needs clang or g++: every target parses its headers itself")
    endif()
endif()

# The headers, chosen by how many batches include them: the standard and third-party ones nearly all do, and the
# project's most included (with those they include, about a hundred headers each).
set(OSTWEND_PCH_STANDARD_HEADERS
    <algorithm> <any> <array> <atomic> <bit> <bitset> <chrono> <cmath> <compare> <concepts> <condition_variable>
    <cstdint> <cstring> <deque> <expected> <filesystem> <fstream> <functional> <iomanip> <iostream> <iterator>
    <limits> <map> <memory> <mutex> <numeric> <optional> <random> <set> <span> <sstream> <string> <string_view>
    <thread> <tuple> <unordered_map> <unordered_set> <utility> <variant> <vector>
    <fmt/core.h> <fmt/format.h> <fmt/ranges.h>)
set(OSTWEND_PCH_LIBRARY_HEADERS
    data/archive/archive.hpp data/archive/lathrim_catalog.hpp data/core/invariant.hpp data/core/load_profile.hpp
    data/core/small_file.hpp data/core/utf8.hpp data/disc/disc_revision.hpp data/disc/exe.hpp
    data/dungeon/door_actor.hpp data/dungeon/rooms.hpp data/effect/camera_shake.hpp
    data/effect/cinematic/cinematic_world.hpp data/effect/eff_record.hpp data/effect/fades.hpp
    data/effect/screen_effect.hpp data/effect/statue_events.hpp data/field/collision_shape.hpp
    data/field/field_placement.hpp data/field/stick_movement.hpp data/native/host_single.hpp data/native/host_trig.hpp
    data/native/native_angle.hpp data/native/native_atan.hpp data/native/native_operators.hpp
    data/native/native_unit_matrix.hpp data/native/native_vec3.hpp data/scene/animation_pose.hpp
    data/scene/morph_targets.hpp data/scene/scene_resource.hpp data/scene/texture.hpp data/scene/wbx_index.hpp
    data/scene/wbx_records.hpp data/tables/keyword_area.hpp data/tables/offline_tables.hpp
    data/tables/statue_reply.hpp data/tables/tables_release.hpp data/tables/town_static_types.hpp
    data/view/field_camera.hpp data/view/gs_draw_items.hpp data/view/screen_projection.hpp)
# The optimised build's libraries (g++): the standard headers that a third of their batches include or more, and the
# project's that half of them do.
set(OSTWEND_PCH_OPTIMISED_LIBRARY_HEADERS
    <algorithm> <array> <atomic> <bit> <cassert> <chrono> <cmath> <compare> <concepts> <cstdint> <cstring> <deque>
    <expected> <filesystem> <functional> <iomanip> <iterator> <limits> <map> <memory> <mutex> <numbers> <optional>
    <set> <span> <sstream> <string> <string_view> <tuple> <unordered_map> <unordered_set> <utility> <variant>
    <vector> <fmt/core.h> <fmt/format.h>
    data/archive/archive.hpp data/archive/archive_cache.hpp data/archive/archive_index.hpp data/archive/json_error.hpp
    data/core/asset_error.hpp data/core/byte_read.hpp data/core/invariant.hpp data/core/utf8.hpp
    data/disc/release_data.hpp data/effect/coordinate_space.hpp data/native/host_single.hpp data/native/native_atan.hpp
    data/native/native_float.hpp data/native/native_host_chain.hpp data/native/native_matrix.hpp
    data/native/native_trig.hpp data/scene/animation_types.hpp data/scene/scene_metadata.hpp data/scene/shadow.hpp
    data/scene/texture.hpp data/scene/wbx_types.hpp data/tables/area_directories.hpp data/tables/area_words.hpp
    data/tables/directory_rows.hpp data/tables/dungeon_room_catalog.hpp data/tables/lathrim_rng.hpp
    data/tables/table_rows.hpp data/view/gs_draw_items.hpp draw/draw_callback.hpp draw/draw_list.hpp
    draw/draw_types.hpp draw/vertex_list.hpp platform/logging.hpp)
set(OSTWEND_PCH_TEST_HEADERS
    <gtest/gtest.h> <gmock/gmock.h>
    data/archive/lathrim_catalog.hpp data/core/invariant.hpp data/dungeon/door_actor.hpp data/dungeon/rooms.hpp
    data/effect/camera_shake.hpp data/effect/coordinate_space.hpp data/effect/eff_record.hpp
    data/field/collision_shape.hpp data/field/field_placement.hpp data/native/host_single.hpp
    data/native/native_angle.hpp data/scene/animation_curve.hpp data/scene/morph_targets.hpp data/scene/texture.hpp
    data/scene/wbx_index.hpp data/tables/keyword_area.hpp data/tables/offline_tables.hpp data/tables/statue_reply.hpp
    data/tables/town_static_types.hpp data/view/gs_draw_items.hpp
    support/account_records.hpp support/animation_builder.hpp support/catalog_builder.hpp
    support/dungeon_room_scene.hpp support/error_text.hpp support/font_bundle.hpp support/headless_frame.hpp
    support/hit_scene.hpp support/lathrim_fixture.hpp support/log_capture.hpp support/native_words.hpp
    support/screen_scenes.hpp support/sound_release.hpp support/window_skins.hpp)

# _ostwend_pch_owner(<owner> LIBRARY|TEST <option>...): the target that builds the precompiled header <owner> at
# those compile options.
function(_ostwend_pch_owner owner kind)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${owner}.dir)
    # CMake writes the header's file as it generates this target, but needs it for a target taking the header that
    # it may generate first.
    if(NOT EXISTS ${dir}/cmake_pch.hxx)
        file(WRITE ${dir}/cmake_pch.hxx "")
    endif()
    # CMake builds a target's header only for a target with a source that takes it: an empty one.
    if(NOT EXISTS ${dir}/empty.cxx)
        file(WRITE ${dir}/empty.cxx "")
    endif()
    add_library(${owner} OBJECT EXCLUDE_FROM_ALL ${dir}/empty.cxx)
    target_compile_options(${owner} PRIVATE ${ARGN})
    set(headers ${OSTWEND_PCH_STANDARD_HEADERS} ${OSTWEND_PCH_LIBRARY_HEADERS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ refuses a header built with a macro its user lacks: the header takes fmt's alone.
        target_link_libraries(${owner} PRIVATE ostwend_flags fmt::fmt)
        set(headers ${OSTWEND_PCH_OPTIMISED_LIBRARY_HEADERS})
    else()
        target_link_libraries(${owner} PRIVATE ostwend_flags fmt::fmt spdlog::spdlog)
    endif()
    if(kind STREQUAL "TEST")
        target_link_libraries(${owner} PRIVATE ostwend_fixture_warnings GTest::gtest GTest::gmock)
        target_include_directories(${owner} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        set(headers ${OSTWEND_PCH_STANDARD_HEADERS} ${OSTWEND_PCH_TEST_HEADERS})
    endif()
    # The project's headers by their include names.
    list(TRANSFORM headers REPLACE "^([^<].*)$" "\"\\1\"")
    target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

# ostwend_precompiled(<target> LIBRARY|TEST)
# Compiles <target>, if its own options compile it without optimisation, with the precompiled header of its kind
# built at those options (one for each set of options). The header is chosen once every directory has given the
# target its options (the fuzz build adds its coverage to the libraries it fuzzes): the libraries' at the end of the
# top directory, the suites' and fixtures' at the end of tests/ (where GoogleTest is found).
function(ostwend_precompiled target kind)
    if(NOT _ostwend_pch OR (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT kind STREQUAL "LIBRARY"))
        return()
    endif()
    get_property(users GLOBAL PROPERTY _ostwend_pch_${kind}_users)
    if(NOT users)
        set(dir ${PROJECT_SOURCE_DIR})
        if(kind STREQUAL "TEST")
            set(dir ${PROJECT_SOURCE_DIR}/tests)
        endif()
        cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${dir}]] CALL _ostwend_pch_assign ${kind})")
    endif()
    set_property(GLOBAL APPEND PROPERTY _ostwend_pch_${kind}_users ${target})
endfunction()

# _ostwend_pch_reaches_fmt(<target> <variable>): whether <target> links fmt, directly or through its libraries.
function(_ostwend_pch_reaches_fmt target variable)
    set(todo ${target})
    set(seen "")
    while(todo)
        list(POP_FRONT todo item)
        if(item IN_LIST seen OR NOT TARGET ${item})
            continue()
        endif()
        list(APPEND seen ${item})
        if(item STREQUAL "fmt::fmt" OR item STREQUAL "spdlog::spdlog")
            set(${variable} ON PARENT_SCOPE)
            return()
        endif()
        get_target_property(type ${item} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${item} LINK_LIBRARIES)
        endif()
        get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            if(link AND TARGET ${link})
                list(APPEND todo ${link})
            endif()
        endforeach()
    endwhile()
    set(${variable} OFF PARENT_SCOPE)
endfunction()

function(_ostwend_pch_assign kind)
    get_property(users GLOBAL PROPERTY _ostwend_pch_${kind}_users)
    foreach(target IN LISTS users)
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(NOT options)
            set(options "")
        endif()
        set(level "")
        foreach(option IN LISTS options)
            if(option MATCHES "^-O")
                set(level ${option})
            endif()
        endforeach()
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            _ostwend_pch_reaches_fmt(${target} with_fmt)
            if(NOT with_fmt)
                continue()
            endif()
        elseif(NOT level STREQUAL "-O0")
            continue()
        endif()
        # The suites' prelude is a part of the test header; the fuzz build names its coverage once a fuzz target.
        list(FIND options -include at)
        if(at GREATER_EQUAL 0)
            math(EXPR next "${at} + 1")
            list(REMOVE_AT options ${at} ${next})
        endif()
        list(REMOVE_DUPLICATES options)
        string(MD5 key "${kind};${options}")
        string(SUBSTRING ${key} 0 8 key)
        string(TOLOWER ${kind} lower)
        set(owner ostwend_pch_${lower}_${key})
        if(NOT TARGET ${owner})
            _ostwend_pch_owner(${owner} ${kind} ${options})
        endif()
        set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    endforeach()
endfunction()

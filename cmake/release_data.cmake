# Embeds the release folder into a library.
#
# The release folder holds every value that belongs to one disc release rather than to the code:
# the accepted disc fingerprints (discs.json), the expected size and digest of the offline overlay
# (gcmnf.json), and later the archive index documents, the catalogue and the trust anchor. Each file
# is embedded whole under its path relative to the folder ("discs.json", "archives/DATA.BIN.json")
# and asked for by that name through data/disc/release_data.hpp.
#
# The bytes go in through the assembler's .incbin, so a large file costs no conversion time. The
# generated source carries each file's SHA-256, so a changed file changes the source (and any
# compiler cache key), and every file is a configure dependency, so editing one regenerates.

function(ostwend_embed_release target release_dir)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/release_data_embedded.cpp)
    set(files "")
    if(release_dir)
        if(NOT IS_DIRECTORY "${release_dir}")
            message(FATAL_ERROR "OSTWEND_RELEASE_DIR is not a folder: ${release_dir}")
        endif()
        file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${release_dir}" "${release_dir}/*")
        list(FILTER files EXCLUDE REGEX "(^|/)\\.")
        list(SORT files)
    endif()

    set(body "// Generated from the release folder; do not edit.\n#include \"data/disc/release_data.hpp\"\n\n")
    string(APPEND body "namespace ostwend::data {\n\n")
    set(table "")
    set(index 0)
    foreach(rel IN LISTS files)
        if(rel MATCHES "[\"\\\\]")
            message(FATAL_ERROR "release file name needs no quote or backslash: ${rel}")
        endif()
        set(path "${release_dir}/${rel}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        file(SHA256 "${path}" digest)
        file(SIZE "${path}" size)
        string(REPLACE "\\" "\\\\" asm_path "${path}")
        string(REPLACE "\"" "\\\"" asm_path "${asm_path}")
        set(sym "ostwend_release_file_${index}")
        string(APPEND body "// ${rel}: ${size} bytes, sha256 ${digest}\n")
        string(APPEND body "extern \"C\" const std::uint8_t ${sym}[];\n")
        string(APPEND body "asm(\".pushsection .rodata.ostwend_release,\\\"a\\\"\\n\"\n")
        string(APPEND body "    \".balign 16\\n.globl ${sym}\\n.hidden ${sym}\\n${sym}:\\n\"\n")
        string(APPEND body "    \".incbin \\\"${asm_path}\\\"\\n.byte 0\\n.popsection\\n\");\n\n")
        string(APPEND table "    {\"${rel}\", Bytes{${sym}, ${size}u}},\n")
        math(EXPR index "${index} + 1")
    endforeach()

    if(index EQUAL 0)
        string(APPEND body "std::span<const ReleaseFile> embedded_release_files() { return {}; }\n\n")
    else()
        string(APPEND body "namespace {\nconst ReleaseFile FILES[] = {\n${table}};\n}  // namespace\n\n")
        string(APPEND body "std::span<const ReleaseFile> embedded_release_files() { return FILES; }\n\n")
    endif()
    string(APPEND body "}  // namespace ostwend::data\n")

    file(WRITE "${out}.new" "${body}")
    file(COPY_FILE "${out}.new" "${out}" ONLY_IF_DIFFERENT)
    target_sources(${target} PRIVATE "${out}")
    if(files)
        message(STATUS "Release data: ${index} file(s) from ${release_dir}")
    else()
        message(STATUS "Release data: none (set OSTWEND_RELEASE_DIR to a release folder)")
    endif()
endfunction()

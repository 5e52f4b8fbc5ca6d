# Fails when a file of a layer includes a header of a project folder that its
# layer does not use (a layer above it, a lower one its line in
# cmake/layers.cmake does not name, or tests/, tools/, ...), with "..." or
# <...>; when a line names a layer that is not below it; or when a line names a
# layer none of its files include, so that every library links what it uses
# and nothing more; only the program's entry includes the frontends. Run with
# -DSOURCE_DIR=... -DSTAMP=file.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

set(violations "")
set(below "")
foreach(line ${KAVELO_LAYERS})
    kavelo_layer_line("${line}" layer uses)
    foreach(used ${uses})
        if(NOT used IN_LIST below)
            list(APPEND violations
                "cmake/layers.cmake: ${layer} uses ${used}, not a layer below it")
        endif()
    endforeach()
    list(APPEND below ${layer})

    set(included "")
    file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp
        ${SOURCE_DIR}/${layer}/*.h.in)
    foreach(file ${files})
        file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
        set(allowed ${uses})
        if(relative STREQUAL KAVELO_ENTRY)
            list(APPEND allowed frontends)
        endif()
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_]+/")
        foreach(include ${includes})
            string(REGEX MATCH "[\"<]([A-Za-z0-9_]+)/" ignored "${include}")
            set(folder ${CMAKE_MATCH_1})
            # Its own headers, and those of libraries outside the project.
            if(folder STREQUAL layer OR NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
                continue()
            endif()
            if(folder IN_LIST allowed)
                list(APPEND included ${folder})
                continue()
            endif()
            string(STRIP "${include}" include)
            list(JOIN uses " " named)
            list(APPEND violations "${relative}: ${include} (${layer} uses: ${named})")
        endforeach()
    endforeach()
    foreach(used ${uses})
        if(NOT used IN_LIST included)
            list(APPEND violations
                "cmake/layers.cmake: ${layer} names ${used}, which none of its files include")
        endif()
    endforeach()
endforeach()
if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "The layers do not hold (cmake/layers.cmake):\n  ${text}")
endif()
file(TOUCH ${STAMP})

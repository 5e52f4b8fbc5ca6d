# The layers of KAVELO, lowest first: a folder each, built into one static
# library (kavelo_FOLDER), with the layers it uses directly. A layer's files
# include headers of their own folder and of the layers their line names, and
# its library links exactly those (each of them links what it uses in turn).
# A new folder is one line here, below the layers that use it.
# cmake/check_layers.cmake checks the includes against this table, and the
# build links one program per layer (link_FOLDER) against that layer's library
# alone, so that a call into a layer above fails the build.
set(KAVELO_LAYERS
    "machine:"
    "frontends: machine"
    "textui: machine"
    "picture: machine textui"
    "printing: machine textui picture"
    "shell: machine textui picture printing")

# The program's entry chooses the frontend: the one file of the program logic
# that may include frontends/, and the program links both.
set(KAVELO_ENTRY shell/main.cpp)

# The layer of one line of the table, and the layers it uses.
function(kavelo_layer_line line layer_var uses_var)
    if(NOT line MATCHES "^([a-z_]+):(.*)$")
        message(FATAL_ERROR "cmake/layers.cmake: '${line}' is not 'layer: used layers'")
    endif()
    set(layer ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" uses)
    string(REGEX REPLACE "[ \t]+" ";" uses "${uses}")
    set(${layer_var} ${layer} PARENT_SCOPE)
    set(${uses_var} ${uses} PARENT_SCOPE)
endfunction()

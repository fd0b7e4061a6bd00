# The program's folders as libraries of their own, so that the include graph
# can be read here and a wrong include fails to build.
#
# Each folder's headers are reached as "<folder>/name.h" through an include
# root of its own under the build tree that holds nothing but a link to the
# folder; a target sees the roots of the targets it names (and of theirs),
# never the whole source tree.

set(BRELK_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# brelk_include_root(<root name> <folder> [<folder>...]): a root that reaches
# the folders given (paths relative to the source tree).
function(brelk_include_root root)
    foreach(folder ${ARGN})
        set(link ${BRELK_INCLUDE_ROOTS}/${root}/${folder})
        get_filename_component(parent ${link} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        # A build tree of an older layout may hold a folder of links here.
        if(EXISTS ${link} AND NOT IS_SYMLINK ${link})
            file(REMOVE_RECURSE ${link})
        endif()
        if(NOT IS_SYMLINK ${link})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
        endif()
    endforeach()
endfunction()

# brelk_subsystem(<folder> [DEPENDS <folder>...] [SOURCES <file>...] [OBJECT])
#
# The library brelk_<folder> (slashes become underscores) of the folder's
# .cpp files, with the include root of the folder, linked to the libraries
# of the folders it depends on. A folder without sources yet is an interface
# library, so that others may already name it. OBJECT: every object file
# goes into whatever links the library (the top of the program, whose tables
# the language refers to).
function(brelk_subsystem folder)
    cmake_parse_arguments(ARG "OBJECT" "" "DEPENDS;SOURCES" ${ARGN})
    string(REPLACE "/" "_" name ${folder})
    set(target brelk_${name})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${ARG_SOURCES})
    set(deps "")
    foreach(dep ${ARG_DEPENDS})
        string(REPLACE "/" "_" depName ${dep})
        list(APPEND deps brelk_${depName})
    endforeach()
    brelk_include_root(${name} ${folder})
    if(sources)
        if(ARG_OBJECT)
            add_library(${target} OBJECT ${sources})
        else()
            add_library(${target} STATIC ${sources})
        endif()
        target_include_directories(${target} PUBLIC ${BRELK_INCLUDE_ROOTS}/${name})
        target_link_libraries(${target} PUBLIC ${deps})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${BRELK_INCLUDE_ROOTS}/${name})
        target_link_libraries(${target} INTERFACE ${deps})
    endif()
endfunction()

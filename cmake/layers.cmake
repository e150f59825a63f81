# The layers of src/ and the check that keeps includes pointing downwards.
#
# Bottom to top: the plain wire format (vk_codec) and the widget-free core
# (vk_core) are made of single files from several folders; above them each
# folder is one library: toolkit and link, window, display (run state, loops,
# graphs), calib and recorder (which start and watch the loops), params,
# identify, settings, app. The command line (cli) stands beside params: it uses
# the link and the calibration record's reading, and no window; only the
# program's entry includes it.

set(VK_LAYER_RANKS toolkit=0 link=0 window=1 display=2 calib=3 recorder=3 params=4 cli=4
                   identify=5 settings=6 app=7)

# OUT = the .cpp and .h files of the named pieces (folder/name under src/); they
# are recorded as core files, which every layer may include.
function(vk_core_sources out)
    set(files)
    foreach(piece ${ARGN})
        foreach(file ${CMAKE_SOURCE_DIR}/src/${piece}.cpp ${CMAKE_SOURCE_DIR}/src/${piece}.h)
            if(EXISTS ${file})
                list(APPEND files ${file})
            endif()
        endforeach()
        set_property(GLOBAL APPEND PROPERTY VK_CORE_PIECES ${piece})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# vk_<folder>: every source of src/<folder> that is not a core file, linked
# privately to the core and to the libraries given; what follows PUBLIC is what
# its own headers expose (Qt modules).
function(vk_folder_library folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC")
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.ui)
    get_property(core GLOBAL PROPERTY VK_CORE_PIECES)
    foreach(piece ${core})
        list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${piece}.cpp ${CMAKE_SOURCE_DIR}/src/${piece}.h)
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
    add_library(vk_${folder} STATIC ${sources})
    target_include_directories(vk_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vk_${folder} PRIVATE vk_core ${arg_UNPARSED_ARGUMENTS} PUBLIC Qt6::Core ${arg_PUBLIC})
endfunction()

# Part of every build: fails when a file includes a header of a layer above its
# own, of another folder on its own level, or when a core file includes
# anything but core files.
function(vk_check_layers)
    get_property(core GLOBAL PROPERTY VK_CORE_PIECES)
    add_custom_target(check_layers ALL
        COMMAND ${CMAKE_COMMAND} -DVK_SOURCE_DIR=${CMAKE_SOURCE_DIR} "-DVK_CORE_PIECES=${core}"
                "-DVK_LAYER_RANKS=${VK_LAYER_RANKS}" -P ${CMAKE_SOURCE_DIR}/cmake/checkLayers.cmake
        COMMENT "Checking the include direction of src/ and sim/"
        VERBATIM)
endfunction()

# The layers of src/ and the check that keeps includes pointing downwards.
#
# Bottom to top: the plain wire format (codec, shared with the simulator), the
# widget-free core, then one library per folder: toolkit and link, window,
# display (run state, loops, graphs), calib and recorder (which start and watch
# the loops), the video page, params, identify, settings, the connection page, app. The command line (cli) stands
# beside params: it uses the link and the core, and no window; only the
# program's entry includes it. So does the monitor (the gateway to the plant's
# network), beside them; the connection page includes it too, for publishing
# RUN over MQTT.

set(VK_LAYER_RANKS codec=0 core=1 toolkit=2 link=2 window=3 display=4 calib=5 recorder=5 video=6
                   params=7 cli=7 monitor=7 identify=8 settings=9 connection=10 app=11)

# vk_<folder>: every source of src/<folder>, linked privately to the core and
# to the libraries given; what follows PUBLIC is what its own headers expose
# (Qt modules).
function(vk_folder_library folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC")
    file(GLOB sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
         ${CMAKE_SOURCE_DIR}/src/${folder}/*.ui)
    list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
    add_library(vk_${folder} STATIC ${sources})
    target_include_directories(vk_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vk_${folder} PRIVATE vk_core ${arg_UNPARSED_ARGUMENTS} PUBLIC Qt6::Core ${arg_PUBLIC})
endfunction()

# Part of every build: fails when a file includes a header of a layer above its
# own or of another folder on its own level, and when the simulator includes
# anything of the program but the wire format.
function(vk_check_layers)
    add_custom_target(check_layers ALL
        COMMAND ${CMAKE_COMMAND} -DVK_SOURCE_DIR=${CMAKE_SOURCE_DIR}
                "-DVK_LAYER_RANKS=${VK_LAYER_RANKS}" -P ${CMAKE_SOURCE_DIR}/cmake/checkLayers.cmake
        COMMENT "Checking the include direction of src/ and sim/"
        VERBATIM)
endfunction()

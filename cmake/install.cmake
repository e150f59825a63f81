# `cmake --install`: the program and the simulator in bin/, the logo the
# program shows in its data folder, a desktop entry and the icon in the
# hicolor theme, all under CMAKE_INSTALL_PREFIX.
include(GNUInstallDirs)

set(VK_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/vk-divor)
# The installed program finds its data folder by this step from its own
# folder, so the tree works under whatever prefix it is installed or moved to;
# a binary without the data folder at that step is one run from its build
# folder (toolkit/programFiles.h).
file(RELATIVE_PATH VK_DATA_FROM_BINARY ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/vk-divor)
set_property(SOURCE src/toolkit/programFiles.cpp TARGET_DIRECTORY vk_core APPEND PROPERTY
             COMPILE_DEFINITIONS VK_DATA_FROM_BINARY="${VK_DATA_FROM_BINARY}")

install(TARGETS vk-divor vk-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/logo.png DESTINATION ${VK_DATA_INSTALL_DIR})
install(FILES resources/vk-divor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
    install(FILES resources/icons/vk-divor-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vk-divor.png)
endforeach()

# `cmake --install`: the program and the simulator in bin/, the logo the
# program shows in its data folder, a desktop entry and the icon in the
# hicolor theme, all under CMAKE_INSTALL_PREFIX.
# VK_DATA_INSTALL_DIR comes with the core in the top CMakeLists.txt.
install(TARGETS vk-divor vk-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/logo.png DESTINATION ${VK_DATA_INSTALL_DIR})
install(FILES resources/vk-divor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
    install(FILES resources/icons/vk-divor-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vk-divor.png)
endforeach()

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

# The monitor as a service: a systemd unit template, one instance per sensor
# configuration, and a commented example of that configuration. The unit names
# the program by the prefix given at install time (--prefix), not at configure time.
set(VK_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/doc/vk-divor)
install(FILES resources/monitor.ini.example DESTINATION ${VK_DOC_INSTALL_DIR})
install(CODE "
    set(VK_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vk-divor\")
    set(VK_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${VK_DOC_INSTALL_DIR}\")
    set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/vk-divor-monitor@.service\")
    message(STATUS \"Installing: \${unit}\")
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/systemd/vk-divor-monitor@.service.in
                   \"\${unit}\" @ONLY)
")

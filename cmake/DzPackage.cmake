# The installed package: `cmake --install` puts the framework library, its header tree, the tools and
# this package configuration into a prefix, where another project finds it with
# find_package(DarozEzud CONFIG REQUIRED) and links DarozEzud::framework.
include(CMakePackageConfigHelpers)
set(DZ_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/DarozEzud)

install(EXPORT DarozEzudTargets NAMESPACE DarozEzud:: DESTINATION ${DZ_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/DarozEzudConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/DarozEzudConfig.cmake INSTALL_DESTINATION ${DZ_PACKAGE_DIR})
# Game modules are built against the framework's C++ classes, whose layout may change between minor
# versions before 1.0.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/DarozEzudConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/DarozEzudConfig.cmake
  ${PROJECT_BINARY_DIR}/package/DarozEzudConfigVersion.cmake DESTINATION ${DZ_PACKAGE_DIR})

# The library carries a versioned name: a game module records the ABI it was built against, and two
# installed versions can live side by side. Before 1.0 a minor version may change the classes' layout.
# The window library is built from the same classes and goes with the framework library of its version.
set_target_properties(framework framework_window PROPERTIES VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

# The launcher's built-in resources (the application object, the launcher's panels and what they use),
# for games built outside this tree: dz-bundle adds those a project does not carry itself to the
# package, so a game needs no source tree. The game's configuration and resource list are its own.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo/project/Resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/darozezud/Resources
  PATTERN "FileList.bytes" EXCLUDE PATTERN "Configs" EXCLUDE)

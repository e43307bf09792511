# Build flavour of the framework: decides which log levels and assertion checks are compiled in,
# and the constants MacroDefine reports. Game code built against the package picks its own symbols.
set(DZ_FLAVOUR "release" CACHE STRING "Build flavour: release, debug, profiler or editor")
set_property(CACHE DZ_FLAVOUR PROPERTY STRINGS release debug profiler editor)
option(DZ_ASSERTIONS "Compile assertion checks in (M_ASSERT)" OFF)
set(DZ_PLATFORM "Android" CACHE STRING "Target platform: Android, iOS, StandaloneLinux, StandaloneWin, StandaloneOSX")
set_property(CACHE DZ_PLATFORM PROPERTY STRINGS Android iOS StandaloneLinux StandaloneWin StandaloneOSX)

# The symbols of a flavour, as a list of compile definitions.
function(dz_flavour_definitions flavour assertions out)
  set(defs)
  if(flavour STREQUAL "release")
    list(APPEND defs FINAL_RELEASE)
  elseif(flavour STREQUAL "debug")
    list(APPEND defs DEBUG)
  elseif(flavour STREQUAL "profiler")
    list(APPEND defs PROFILER)
  elseif(flavour STREQUAL "editor")
    list(APPEND defs DZ_EDITOR)
  else()
    message(FATAL_ERROR "Unknown build flavour '${flavour}'")
  endif()
  if(assertions)
    list(APPEND defs M_ASSERT)
  endif()
  set(${out} ${defs} PARENT_SCOPE)
endfunction()

dz_flavour_definitions(${DZ_FLAVOUR} ${DZ_ASSERTIONS} DZ_FLAVOUR_DEFS)

# Code that follows the framework's own flavour links this target.
add_library(dz_flavour INTERFACE)
target_compile_definitions(dz_flavour INTERFACE ${DZ_FLAVOUR_DEFS})
add_library(DarozEzud::flavour ALIAS dz_flavour)

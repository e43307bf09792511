# Builds one version of the example's package (run with cmake -P by the build):
#   PROJECT   the example's asset folder          RULES     the bundle rule file
#   VERSION   the package version                 PLATFORM  the platform folder
#   STAGE     scratch copy of the project         OUT       the package folder (dz-bundle output)
#   GAME      the game module (.so)               HOTFIX    the framework's hot module (.so)
#   PUBKEY    the code-signing public key file    BUNDLE    the dz-bundle program
#   THEME     (optional) the theme generator      PREVIOUS  (optional) the previous package folder
#   SIGN_KEY  (optional) sign the package's code with this secret key through SIGN_TOOL (dz-patch)
foreach(_required PROJECT RULES VERSION PLATFORM STAGE OUT GAME HOTFIX PUBKEY BUNDLE)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "Stage.cmake needs -D${_required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGE}" "${OUT}")
file(COPY "${PROJECT}/" DESTINATION "${STAGE}")
# The project's resource list lets the launcher run from the source tree; a package gets the one the
# bundle build writes.
file(REMOVE "${STAGE}/Resources/FileList.bytes")
# Code modules travel as binary assets inside a bundle.
file(MAKE_DIRECTORY "${STAGE}/RawResources/Dll")
file(COPY_FILE "${GAME}" "${STAGE}/RawResources/Dll/DemoGame.dll.bytes")
file(COPY_FILE "${HOTFIX}" "${STAGE}/RawResources/Dll/DarozEzud.HotFix.dll.bytes")
if(DEFINED THEME)
  file(MAKE_DIRECTORY "${STAGE}/Game/Audio")
  execute_process(COMMAND "${THEME}" "${STAGE}/Game/Audio/Theme.wav" COMMAND_ERROR_IS_FATAL ANY)
endif()

# The project's configuration runs the launcher without a server; the package turns the hot update on
# and names the key its code must be signed with.
file(READ "${PUBKEY}" _public_key)
string(STRIP "${_public_key}" _public_key)
set(_config_file "${STAGE}/Resources/Configs/GameLogicConfig.asset")
file(READ "${_config_file}" _config)
string(REGEX REPLACE "\"IsHotFixMode\": *false" "\"IsHotFixMode\": true" _config "${_config}")
string(REGEX REPLACE "\"CodeSigningPublicKey\": *\"[^\"]*\"" "\"CodeSigningPublicKey\": \"${_public_key}\"" _config "${_config}")
file(WRITE "${_config_file}" "${_config}")

set(_build "${BUNDLE}" build --project "${STAGE}" --rules "${RULES}" --platform "${PLATFORM}" --out "${OUT}"
    --version "${VERSION}" --quiet)
if(DEFINED PREVIOUS)
  list(APPEND _build --previous "${PREVIOUS}/Resources/VersionFile.bytes")
endif()
execute_process(COMMAND ${_build} COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED SIGN_KEY)
  execute_process(COMMAND "${SIGN_TOOL}" sign --build "${OUT}" --platform "${PLATFORM}" --key "${SIGN_KEY}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

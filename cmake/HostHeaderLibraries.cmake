# The header-only libraries the Windows build shares with the host: Debian's
# nlohmann_json and CLI11 headers, seen through links in the build tree, so
# that the rest of /usr/include (glibc's) never reaches the mingw compiler.
set(VELQOR_HOST_INCLUDE_DIR /usr/include CACHE PATH "Where the host's header-only libraries are")
set(_velqor_host_headers "${CMAKE_BINARY_DIR}/host-headers")
foreach(_velqor_library nlohmann CLI)
    if(NOT EXISTS "${VELQOR_HOST_INCLUDE_DIR}/${_velqor_library}")
        message(FATAL_ERROR "${VELQOR_HOST_INCLUDE_DIR}/${_velqor_library} is missing: "
                            "install nlohmann-json3-dev and libcli11-dev")
    endif()
    file(MAKE_DIRECTORY "${_velqor_host_headers}")
    file(CREATE_LINK "${VELQOR_HOST_INCLUDE_DIR}/${_velqor_library}"
         "${_velqor_host_headers}/${_velqor_library}" SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_velqor_host_headers}")
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${_velqor_host_headers}")

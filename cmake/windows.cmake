# Dependencies of the Windows build (cross-compiled with
# cmake/mingw-w64-x86_64.cmake). They carry the target names the Linux build
# gets from find_package and pkg-config, so the targets link the same way.
# Static libraries come from the prefix scripts/windows-deps.sh builds; Boost
# and nlohmann-json are Debian's headers, linked into that prefix.
set(CORVANE_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
  "Prefix built by scripts/windows-deps.sh")
if(NOT EXISTS "${CORVANE_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "The Windows dependencies are not built in ${CORVANE_WINDOWS_DEPS}: "
    "run scripts/windows-deps.sh ${CORVANE_WINDOWS_DEPS}")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${CORVANE_WINDOWS_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${CORVANE_WINDOWS_DEPS}")

# Windows 10 is the oldest supported system. UNICODE selects the wide-character
# Win32 functions; the lean windows.h keeps winsock.h out, which would clash
# with Asio's winsock2.h; NOMINMAX keeps std::min and std::max usable.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
  WIN32_LEAN_AND_MEAN NOMINMAX)

function(corvane_windows_library target file)
  find_library(_path NAMES ${file} PATHS "${CORVANE_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH REQUIRED)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${_path}"
    INTERFACE_INCLUDE_DIRECTORIES "${CORVANE_WINDOWS_DEPS}/include"
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
  unset(_path CACHE)
endfunction()

corvane_windows_library(SQLite::SQLite3 libsqlite3.a)
corvane_windows_library(PkgConfig::PCRE2 libpcre2-8.a PCRE2_STATIC)
corvane_windows_library(PkgConfig::UTF8PROC libutf8proc.a UTF8PROC_STATIC)
corvane_windows_library(PkgConfig::PLIST libplist-2.0.a)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CORVANE_WINDOWS_DEPS}/include")
# Asio needs Winsock and the Microsoft socket extensions (AcceptEx, ConnectEx).
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CORVANE_WINDOWS_DEPS}/include"
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

# SHA-256 and secure random numbers come from the system's cryptography API.
set(CORVANE_CRYPTO_LIBRARIES bcrypt)
find_package(Threads REQUIRED)

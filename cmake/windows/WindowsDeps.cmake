# What the Windows build needs beyond the MinGW headers, fetched and built by the build itself
# into the build folder (nothing of it is committed):
#   libzip      built from Debian's source package against Debian's MinGW zlib
#   GoogleTest  built from the system's /usr/src/googletest
#   WebView2    the NuGet package Microsoft.Web.WebView2, restored with the dotnet CLI
set(QUELLIX_DEPS_DIR "${CMAKE_BINARY_DIR}/_deps")
set(QUELLIX_DEPS_PREFIX "${QUELLIX_DEPS_DIR}/install")

function(quellix_run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

# --- libzip --------------------------------------------------------------------------------------
set(QUELLIX_LIBZIP_VERSION "1.7.3-1")
# MinGW's off_t is 32 bits unless asked otherwise, and libzip's stdio source seeks and tells with
# it: built so, it cannot open a package of 2 GiB or more. A build made otherwise is made anew.
set(QUELLIX_LIBZIP_BUILD "${QUELLIX_LIBZIP_VERSION} -D_FILE_OFFSET_BITS=64")
set(libzip_stamp "${QUELLIX_DEPS_PREFIX}/lib/libzip-build.txt")
set(libzip_built "")
if(EXISTS "${libzip_stamp}")
  file(READ "${libzip_stamp}" libzip_built)
endif()
if(NOT EXISTS "${QUELLIX_DEPS_PREFIX}/lib/libzip.a" OR NOT libzip_built STREQUAL QUELLIX_LIBZIP_BUILD)
  message(STATUS "Building libzip for Windows from Debian's source package")
  set(apt_dir "${QUELLIX_DEPS_DIR}/apt")
  file(MAKE_DIRECTORY "${apt_dir}/sources" "${apt_dir}/lists/partial" "${apt_dir}/cache/archives/partial")
  # Source entries of our own, beside the system's apt configuration rather than in it.
  file(READ /etc/apt/sources.list.d/debian.sources system_sources)
  string(REPLACE "Types: deb\n" "Types: deb-src\n" source_entries "${system_sources}")
  file(WRITE "${apt_dir}/sources/debian-src.sources" "${source_entries}")
  set(apt_options -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=${apt_dir}/sources"
                  -o "Dir::State::Lists=${apt_dir}/lists" -o "Dir::Cache=${apt_dir}/cache")
  quellix_run_or_fail("apt-get update (sources)" apt-get ${apt_options} update -q)
  file(REMOVE_RECURSE "${QUELLIX_DEPS_DIR}/libzip-src" "${QUELLIX_DEPS_DIR}/libzip-build")
  file(MAKE_DIRECTORY "${QUELLIX_DEPS_DIR}/libzip-download")
  execute_process(COMMAND apt-get ${apt_options} source --download-only "libzip=${QUELLIX_LIBZIP_VERSION}"
                  WORKING_DIRECTORY "${QUELLIX_DEPS_DIR}/libzip-download" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "apt-get source libzip failed:\n${out}")
  endif()
  file(GLOB dsc "${QUELLIX_DEPS_DIR}/libzip-download/*.dsc")
  quellix_run_or_fail("dpkg-source" dpkg-source --no-check -x "${dsc}" "${QUELLIX_DEPS_DIR}/libzip-src")
  set(zlib_root /usr/x86_64-w64-mingw32)
  quellix_run_or_fail("libzip configure" "${CMAKE_COMMAND}" -G Ninja
    -S "${QUELLIX_DEPS_DIR}/libzip-src" -B "${QUELLIX_DEPS_DIR}/libzip-build"
    "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_INSTALL_PREFIX=${QUELLIX_DEPS_PREFIX}" -DBUILD_SHARED_LIBS=OFF
    -DCMAKE_C_FLAGS=-D_FILE_OFFSET_BITS=64
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    "-DZLIB_LIBRARY=${zlib_root}/lib/libz.a" "-DZLIB_INCLUDE_DIR=${zlib_root}/include")
  quellix_run_or_fail("libzip build" "${CMAKE_COMMAND}" --build "${QUELLIX_DEPS_DIR}/libzip-build"
                      --target install)
  file(WRITE "${libzip_stamp}" "${QUELLIX_LIBZIP_BUILD}")
endif()
add_library(quellix_libzip INTERFACE)
target_include_directories(quellix_libzip SYSTEM INTERFACE "${QUELLIX_DEPS_PREFIX}/include")
target_link_libraries(quellix_libzip INTERFACE "${QUELLIX_DEPS_PREFIX}/lib/libzip.a"
                      /usr/x86_64-w64-mingw32/lib/libz.a bcrypt advapi32)
# The same name the Linux build gets from pkg-config, so the modules link it the same way.
add_library(PkgConfig::LIBZIP ALIAS quellix_libzip)

# --- GoogleTest ----------------------------------------------------------------------------------
# The test programs run under Wine: their cases are listed when the tests run, not while
# building, so a build needs no Wine prefix.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
if(QUELLIX_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # Defines the GTest:: names the Linux build gets from find_package(GTest).
  add_subdirectory(/usr/src/googletest "${QUELLIX_DEPS_DIR}/googletest-build" EXCLUDE_FROM_ALL SYSTEM)
endif()

# --- nlohmann/json (header-only) -----------------------------------------------------------------
# The Debian package's headers, seen through a folder of their own: adding /usr/include itself
# would put the build machine's C headers in front of MinGW's.
file(MAKE_DIRECTORY "${QUELLIX_DEPS_DIR}/json-include")
file(CREATE_LINK /usr/include/nlohmann "${QUELLIX_DEPS_DIR}/json-include/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${QUELLIX_DEPS_DIR}/json-include")
set(nlohmann_json_FOUND ON)
set(nlohmann_json_DIR "${QUELLIX_DEPS_DIR}/json-include")

# --- WebView2 SDK --------------------------------------------------------------------------------
set(QUELLIX_WEBVIEW2_VERSION "1.0.2903.40")
set(webview2_root "${QUELLIX_DEPS_DIR}/nuget/microsoft.web.webview2/${QUELLIX_WEBVIEW2_VERSION}")
if(NOT EXISTS "${webview2_root}/build/native/include/WebView2.h")
  find_program(DOTNET_PROGRAM dotnet)
  if(DOTNET_PROGRAM)
    message(STATUS "Restoring Microsoft.Web.WebView2 ${QUELLIX_WEBVIEW2_VERSION} with dotnet")
    set(restore_dir "${QUELLIX_DEPS_DIR}/webview2-restore")
    file(MAKE_DIRECTORY "${restore_dir}")
    # A project that only names the package: restoring it puts the package in our own folder.
    file(WRITE "${restore_dir}/restore.csproj"
"<Project Sdk=\"Microsoft.NET.Sdk\">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup>
    <PackageReference Include=\"Microsoft.Web.WebView2\" Version=\"${QUELLIX_WEBVIEW2_VERSION}\" />
  </ItemGroup>
</Project>
")
    execute_process(
      COMMAND "${DOTNET_PROGRAM}" restore "${restore_dir}/restore.csproj"
              --packages "${QUELLIX_DEPS_DIR}/nuget"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
      message(WARNING "Restoring the WebView2 SDK failed; the launcher is left out:\n${out}")
    endif()
  endif()
endif()
if(EXISTS "${webview2_root}/build/native/include/WebView2.h")
  set(QUELLIX_WEBVIEW2_FOUND ON)
  set(QUELLIX_WEBVIEW2_INCLUDE "${webview2_root}/build/native/include")
  set(QUELLIX_WEBVIEW2_LOADER_DLL "${webview2_root}/build/native/x64/WebView2Loader.dll")
  # The SDK header includes "EventToken.h", which MinGW spells in lower case.
  set(webview2_shim "${QUELLIX_DEPS_DIR}/webview2-shim")
  file(MAKE_DIRECTORY "${webview2_shim}")
  file(WRITE "${webview2_shim}/EventToken.h" "#include <eventtoken.h>\n")
  add_library(quellix_webview2 INTERFACE)
  target_include_directories(quellix_webview2 SYSTEM INTERFACE "${QUELLIX_WEBVIEW2_INCLUDE}"
                                                                "${webview2_shim}")
  # The loader's import library (the program loads WebView2Loader.dll from its own folder).
  target_link_libraries(quellix_webview2 INTERFACE
                        "${webview2_root}/build/native/x64/WebView2Loader.dll.lib")
else()
  set(QUELLIX_WEBVIEW2_FOUND OFF)
endif()

# Build settings shared by every target of the project.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

if(WIN32)
  # Everything is linked statically, so that no deliverable needs a compiler DLL.
  # mingw's ANSI stdio gives the same number texts as the native build.
  add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 WINVER=0x0501 _WIN32_WINNT=0x0501 _WIN32_IE=0x0600)
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(VT_PLATFORM_DIR win)
else()
  set(VT_PLATFORM_DIR posix)
  if(VT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

include_directories(${CMAKE_SOURCE_DIR})

# vt_portable_library(name dir...)
# Makes a static library from the platform-independent sources of the given
# folders (dir/*.cpp) and their platform parts (dir/win/*.cpp or
# dir/posix/*.cpp).
function(vt_portable_library name)
  set(srcs "")
  foreach(dir ${ARGN})
    file(GLOB dir_srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/${VT_PLATFORM_DIR}/*.cpp)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    # A subsystem without code yet still gives a target to link against.
    add_library(${name} INTERFACE)
  endif()
endfunction()

# GoogleTest, built from Debian's sources with the same compiler as the code.
if(VT_TESTS AND NOT TARGET gtest)
  set(gtest_disable_pthreads ${WIN32} CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# vt_test(name sources... LIBS libs...)
# One test binary is one ctest entry: under Wine each start costs about a second.
function(vt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A test's own code is optimised only lightly, which halves its compile
  # time; the code under test keeps the build's optimisation in its libraries.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()

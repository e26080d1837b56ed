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

if(WIN32)
  # Windows libraries that the program and its driver libraries need only for
  # some commands: the file and print dialogs, the shell, the device list of
  # the ports and the update's download. Loading them and the libraries they
  # import in turn is a good part of a start under Wine, so the program links
  # them through delay-import libraries: each is loaded at the first call of
  # one of its functions. The libraries are made here from the
  # tool chain's import libraries (every function they name), in a folder
  # that vt_delay_load() puts before the tool chain's own.
  set(VT_DELAY_LOADED comdlg32 shell32 setupapi wininet)
  set(VT_DELAY_DIR ${CMAKE_BINARY_DIR}/delay-import)
  file(MAKE_DIRECTORY ${VT_DELAY_DIR})
  foreach(name ${VT_DELAY_LOADED})
    find_library(VT_IMPORT_LIB_${name} ${name})
    if(NOT VT_IMPORT_LIB_${name})
      message(FATAL_ERROR "no import library of ${name} in the tool chain")
    endif()
    execute_process(COMMAND ${CMAKE_NM} ${VT_IMPORT_LIB_${name}} OUTPUT_VARIABLE symbols
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${CMAKE_NM} cannot read ${VT_IMPORT_LIB_${name}}")
    endif()
    # A function has a code thunk (T); data has only its import pointer.
    string(REGEX MATCHALL " T [^\n]+" functions "${symbols}")
    set(def "LIBRARY ${name}.dll\nEXPORTS\n")
    foreach(f ${functions})
      string(SUBSTRING "${f}" 3 -1 f)
      # 32-bit names carry a leading underscore (and stdcall's @bytes, which
      # dlltool -k leaves out of the name that is looked up).
      if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        string(REGEX REPLACE "^_" "" f "${f}")
      endif()
      string(APPEND def "${f}\n")
    endforeach()
    file(WRITE ${VT_DELAY_DIR}/${name}.def "${def}")
    set(kill_at "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(kill_at -k)
    endif()
    execute_process(COMMAND ${CMAKE_DLLTOOL} ${kill_at} --input-def ${VT_DELAY_DIR}/${name}.def
                            --output-delaylib ${VT_DELAY_DIR}/lib${name}.a --dllname ${name}.dll
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${CMAKE_DLLTOOL} cannot make the delay-import library of ${name}")
    endif()
  endforeach()
endif()

# vt_delay_load(target)
# Links the target's Windows libraries of VT_DELAY_LOADED through their
# delay-import libraries.
function(vt_delay_load target)
  if(WIN32)
    target_link_options(${target} PRIVATE -L${VT_DELAY_DIR})
  endif()
endfunction()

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
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()

# Finding what the build needs: what is missing stops the configure with the
# Debian package that provides it, rather than CMake's generic "A required
# package was not found".

# Each entry: what the build looks for = the Debian package that holds it.
set(TARN_DEBIAN_PACKAGES
  PkgConfig=pkg-config sdl2=libsdl2-dev OpenGL=libgl-dev dumb=libdumb1-dev
  vorbisfile=libvorbis-dev vorbis=libvorbis-dev vorbisenc=libvorbis-dev ogg=libogg-dev
  libpng=libpng-dev ZLIB=zlib1g-dev libjpeg=libjpeg62-turbo-dev alsa=libasound2-dev x11=libx11-dev
  freetype2=libfreetype-dev DejaVuSans-Bold.ttf=fonts-dejavu-core
  GTest=libgtest-dev stb_image.h=libstb-dev xtst=libxtst-dev benchmark=libbenchmark-dev pixman-1=libpixman-1-dev)

# Stops the configure: what (a list of names of TARN_DEBIAN_PACKAGES) is missing.
function(tarn_missing what)
  set(packages)
  foreach(name IN LISTS what)
    set(package "")
    foreach(entry IN LISTS TARN_DEBIAN_PACKAGES)
      if(entry MATCHES "^([^=]+)=(.+)$" AND CMAKE_MATCH_1 STREQUAL name)
        set(package ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(package)
      list(APPEND packages ${package})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(LENGTH packages count)
  string(REPLACE ";" " " what "${what}")
  string(REPLACE ";" " " packages "${packages}")
  if(count EQUAL 0)
    set(install "Install the Debian package that provides it")
  elseif(count EQUAL 1)
    set(install "Install the Debian package ${packages}:\n  sudo apt-get install ${packages}\n")
  else()
    set(install "Install the Debian packages ${packages}:\n  sudo apt-get install ${packages}\n")
  endif()
  message(FATAL_ERROR "Tumblewall needs ${what}, not found here. ${install}"
    "or run scripts/install-deps, which installs every package the build, the tests and the benchmarks need "
    "(scripts/install-deps game: those of the engine and the game only).")
endfunction()

# pkg_check_modules(prefix IMPORTED_TARGET modules...), naming the Debian
# package of each module that is missing.
macro(tarn_pkg_check_modules prefix)
  pkg_check_modules(${prefix} IMPORTED_TARGET ${ARGN})
  if(NOT ${prefix}_FOUND)
    set(_tarn_missing)
    foreach(_tarn_module ${ARGN})
      execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --exists ${_tarn_module} RESULT_VARIABLE _tarn_result)
      if(NOT _tarn_result EQUAL 0)
        list(APPEND _tarn_missing ${_tarn_module})
      endif()
    endforeach()
    if(NOT _tarn_missing)
      set(_tarn_missing ${ARGN})
    endif()
    tarn_missing("${_tarn_missing}")
  endif()
endmacro()

# find_package(name ...), naming the Debian package when it is missing.
macro(tarn_find_package name)
  find_package(${name} ${ARGN})
  string(TOUPPER ${name} _tarn_upper)
  if(NOT ${name}_FOUND AND NOT ${_tarn_upper}_FOUND)
    tarn_missing(${name})
  endif()
endmacro()

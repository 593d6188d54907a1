# The interpreter that the Python module is built for: -DPython3_EXECUTABLE
# chooses it; without that, the first python3 on PATH that has NumPy and
# its headers, then the system's own (Debian's /usr/bin/python3 has them
# where another python3 comes first). TRIFACET_PYTHON_INSTALL_DIR is where
# cmake --install puts the module, relative to the prefix: that
# interpreter's layout (Debian's: lib/python3/dist-packages).

# Prints the install folder relative to a prefix, and where a pip-installed
# pybind11 keeps its CMake package, if any; fails without NumPy or the
# headers.
set(_probe [=[
import os, sys, sysconfig
import numpy
if not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")):
    sys.exit("no Python.h")
schemes = sysconfig.get_scheme_names()
if "deb_system" in schemes:
    scheme = "deb_system"
elif hasattr(sysconfig, "get_default_scheme"):
    scheme = sysconfig.get_default_scheme()
else:
    scheme = "nt" if os.name == "nt" else "posix_prefix"
base = os.path.abspath(os.sep + "prefix")
where = sysconfig.get_path("platlib", scheme, vars={"base": base, "platbase": base,
                                                     "installed_base": base, "installed_platbase": base})
try:
    import pybind11
    cmake_dir = pybind11.get_cmake_dir()
except ImportError:
    cmake_dir = ""
print(os.path.relpath(where, base).replace(os.sep, "/") + ";" + cmake_dir, end="")
]=])

function(_trifacet_probe python out)
  execute_process(COMMAND "${python}" -c "${_probe}" RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(${out} "${text}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

if(DEFINED CACHE{Python3_EXECUTABLE})
  set(_candidates "${Python3_EXECUTABLE}")
else()
  set(_candidates)
  set(_path "$ENV{PATH}")
  if(NOT WIN32)
    string(REPLACE ":" ";" _path "${_path}")
  endif()
  foreach(dir IN LISTS _path)
    foreach(name python3 python)
      if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
        list(APPEND _candidates "${dir}/${name}")
      endif()
    endforeach()
  endforeach()
  list(APPEND _candidates /usr/bin/python3 /usr/local/bin/python3)
  list(REMOVE_DUPLICATES _candidates)
endif()

set(_found "")
foreach(python IN LISTS _candidates)
  _trifacet_probe("${python}" _answer)
  if(_answer)
    set(_found "${python}")
    break()
  endif()
endforeach()
if(NOT _found)
  string(REPLACE ";" ", " _tried "${_candidates}")
  message(FATAL_ERROR "The Python module needs an interpreter with NumPy and its headers, and pybind11 "
                      "(Debian: apt-get install python3-dev python3-numpy pybind11-dev). Tried: ${_tried}. "
                      "Choose another with -DPython3_EXECUTABLE=..., or configure without -DTRIFACET_PYTHON=ON.")
endif()
set(Python3_EXECUTABLE "${_found}" CACHE FILEPATH "The interpreter that the Python module is built for")
list(GET _answer 0 _site)
list(GET _answer 1 _pybind11_dir)
set(TRIFACET_PYTHON_INSTALL_DIR "${_site}" CACHE STRING
    "Where cmake --install puts the Python module, relative to the prefix")
if(_pybind11_dir)
  list(APPEND CMAKE_PREFIX_PATH "${_pybind11_dir}")
endif()

find_package(Python3 COMPONENTS Interpreter Development.Module NumPy REQUIRED)
find_package(pybind11 CONFIG)
if(NOT pybind11_FOUND)
  message(FATAL_ERROR "The Python module needs pybind11 (Debian: apt-get install pybind11-dev), "
                      "or configure without -DTRIFACET_PYTHON=ON.")
endif()
message(STATUS "Python module for ${Python3_EXECUTABLE}, installed into <prefix>/${TRIFACET_PYTHON_INSTALL_DIR}")

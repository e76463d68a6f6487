# NLopt for the page: the C sources of Debian's source package nlopt, of the
# version of the libnlopt-dev the executables link (tools/deps.sh web puts
# them in /usr/local/src/nlopt), compiled here by clang-14 for wasm32-wasi
# with the project's floating-point flags into the static library that
# stands for NLopt::nlopt. The page's optimiser is then the executables'
# code run by the same algorithm, operation for operation.
set(BEAMVIB_NLOPT_SOURCE /usr/local/src/nlopt CACHE PATH "NLopt's sources for the page (tools/deps.sh web)")
set(nlopt ${BEAMVIB_NLOPT_SOURCE})
if(NOT EXISTS ${nlopt}/src/algs/slsqp/slsqp.c OR NOT EXISTS ${nlopt}/nlopt_config.h.in)
  message(FATAL_ERROR "beamvib: NLopt's sources are not in ${nlopt}: run sh tools/deps.sh web "
                      "(or give -DBEAMVIB_NLOPT_SOURCE=the unpacked source package)")
endif()
enable_language(C)

# nlopt_config.h as NLopt's own build makes it, for this target: the C
# library of WASI has the usual functions; no thread-local storage, since
# the page's module runs on one thread.
file(STRINGS ${nlopt}/CMakeLists.txt version_lines REGEX "^set \\(NLOPT_(MAJOR|MINOR|BUGFIX)_VERSION")
foreach(line IN LISTS version_lines)
  string(REGEX MATCH "NLOPT_[A-Z]+_VERSION" name "${line}")
  string(REGEX MATCH "\"?([0-9]+)\"? *\\)" number "${line}")
  set(${name} ${CMAKE_MATCH_1})
endforeach()
foreach(feature HAVE_COPYSIGN HAVE_FPCLASSIFY HAVE_ISINF HAVE_ISNAN HAVE_STDINT_H HAVE_UINT32_T HAVE_TIME
                HAVE_UNISTD_H HAVE_GETTIMEOFDAY HAVE_SYS_TIME_H TIME_WITH_SYS_TIME)
  set(${feature} 1)
endforeach()
set(SIZEOF_UNSIGNED_INT 4)
set(SIZEOF_UNSIGNED_LONG 4)
set(THREADLOCAL "")
configure_file(${nlopt}/nlopt_config.h.in ${PROJECT_BINARY_DIR}/nlopt/nlopt_config.h)

# The page's NLopt holds SLSQP alone, the one algorithm the design panel
# uses: with the other fifteen the module grew by 256 KB (118 KB compressed)
# instead of 38 KB (29 KB). nlopt_optimize still names their entry points, so
# the link leaves them undefined (the names in web/nlopt_left_out.txt, and
# no other name may be) and the page's script gives each one that throws
# "not built into the page": a call could only come from a wrong algorithm,
# and it says so instead of computing.
set(sources
  algs/slsqp/slsqp.c
  api/general.c api/options.c api/optimize.c api/deprecated.c
  util/mt19937ar.c util/sobolseq.c util/timer.c util/stop.c util/redblack.c util/qsort_r.c util/rescale.c)
set(algorithms direct cdirect praxis luksan crs mlsl mma cobyla newuoa neldermead auglag bobyqa isres slsqp esch)
list(TRANSFORM sources PREPEND ${nlopt}/src/)
add_library(beam_nlopt STATIC ${sources} ${CMAKE_CURRENT_LIST_DIR}/nlopt_message.c)
# NLopt's error texts without the C library's number formatting (see
# web/nlopt_message.c): 40 KB less, the same numbers.
set_source_files_properties(${nlopt}/src/util/stop.c PROPERTIES COMPILE_DEFINITIONS vsnprintf=beam_nlopt_message)
target_include_directories(beam_nlopt SYSTEM PUBLIC ${nlopt}/src/api)
target_include_directories(beam_nlopt PRIVATE ${PROJECT_BINARY_DIR}/nlopt ${nlopt}/src/util)
foreach(algorithm IN LISTS algorithms)
  target_include_directories(beam_nlopt PRIVATE ${nlopt}/src/algs/${algorithm})
endforeach()
# NLopt's code as it is: its warnings are its own.
target_compile_options(beam_nlopt PRIVATE -w -ffunction-sections -fdata-sections)
add_library(NLopt::nlopt ALIAS beam_nlopt)

# One static library per layer; its sources are every .cpp/.h below its folder
# (but those under a folder matching EXCLUDE, a regular expression), so adding
# a class never needs a CMake edit.
function(zldk_layer name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _layer "" "EXCLUDE" "")
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.c")
  if(_layer_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_layer_EXCLUDE}")
  endif()
  add_library(${name} STATIC ${_src} ${_layer_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# An executable that may open a web view: the runtime-loaded web module finds
# the few classes of the widgets layer it builds on in the executable, which
# exports them (and nothing else) for it. FROM_BUILD: the executable runs from
# the build (a test, bench or preview), so the module is also looked for in
# the build folder, and the engine may start after the application object.
function(zldk_web_host target)
  cmake_parse_arguments(PARSE_ARGV 1 _host "FROM_BUILD" "" "")
  set(_list ${PROJECT_SOURCE_DIR}/cmake/web_host_exports.list)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${_list}")
  # A static library's object is linked only when something refers to it:
  # these pull in the objects that define what the module uses (the two
  # classes' constructors, their meta-objects, the web address rules),
  # referred to or not.
  foreach(_sym _ZN2zl10WebSurfaceC2EP7QWidget _ZN2zl10WebBackendC2EP7QObject _ZN2zl10WebSurface16staticMetaObjectE
          _ZN2zl10WebBackend16staticMetaObjectE _ZN2zl10WebAddress10navigationERK4QUrlb)
    target_link_options(${target} PRIVATE "LINKER:--undefined=${_sym}")
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_list})
  add_dependencies(${target} zldk_web)
  if(_host_FROM_BUILD)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/web_module_build_dir.cpp)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/web_module_build_dir.cpp
      TARGET_DIRECTORY ${target}
      PROPERTIES COMPILE_DEFINITIONS "ZLDK_WEB_MODULE_BUILD_DIR=\"$<TARGET_FILE_DIR:zldk_web>\"")
  endif()
endfunction()

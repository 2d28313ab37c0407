# The warnings every target of ours is built with (SONIVARA_WERROR makes them
# errors). They are set on each target rather than on the directory, so they
# reach what moc and the compiler make for that target and nothing we do not
# build; Qt's and FFmpeg's headers come in as system headers and stay quiet.
set(SONIVARA_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  -Wundef -Wcast-align -Wunused-parameter)

# Applies the warnings to every compiled target defined in dir and below it;
# called once, after all targets exist, so a new target cannot miss them.
function(sonivara_apply_warnings dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${_t} PRIVATE ${SONIVARA_WARNINGS})
      if(SONIVARA_WERROR)
        target_compile_options(${_t} PRIVATE -Werror)
      endif()
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d ${_subdirs})
    sonivara_apply_warnings(${_d})
  endforeach()
endfunction()

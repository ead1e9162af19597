# kq_entry_points(<var> <source root>): the media library's entry points in
# the order of KQ_ENTRY_POINTS in <source root>/src/library/entry_points.h,
# the one list they are written in. The calling folder configures again when
# the header changes, so whatever is built from the list follows it.
function(kq_entry_points out source_root)
  set(_header "${source_root}/src/library/entry_points.h")
  file(READ "${_header}" _text)
  string(FIND "${_text}" "#define KQ_ENTRY_POINTS(X)" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "no KQ_ENTRY_POINTS list in ${_header}")
  endif()
  string(SUBSTRING "${_text}" ${_at} -1 _macro)
  string(REGEX MATCHALL "X\\(KQ[A-Za-z0-9_]*\\)" _slots "${_macro}")
  string(REGEX REPLACE "X\\((KQ[A-Za-z0-9_]*)\\)" "\\1" _names "${_slots}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_header}")
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# One warnings target that every library, program and test links to.
add_library(brantel_warnings INTERFACE)
target_compile_options(brantel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(BRANTEL_WERROR)
  target_compile_options(brantel_warnings INTERFACE -Werror)
endif()

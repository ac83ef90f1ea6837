# The usual hardening of a program that reads files and starts others: bounds-checked
# string and memory calls where the compiler can tell the sizes, and every symbol
# bound at start (the tables then read-only). Not in Debug builds (fortifying needs
# the optimiser) nor in the cross and web builds.
option(RETRACE_HARDENING "Build with _FORTIFY_SOURCE=2 and link with -z relro -z now" ON)
if(RETRACE_HARDENING AND NOT EMSCRIPTEN AND NOT RETRACE_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

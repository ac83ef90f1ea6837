# The fuzz targets, one libFuzzer executable each, with the committed data file that
# seeds each reader's corpus. The build (fuzz/CMakeLists.txt) and the runner
# (fuzz/run-fuzzers) both read this list; every name is a target of the table in
# fuzz/fuzz_targets.cpp, and a test checks that the two agree.
set(RETRACE_FUZZ_TARGETS
    glyph-font      # seed: fonts16.fnt
    lens-table      # seed: sphrprec.dat
    picture         # seed: qbinside.spr
    teapot-object   # seed: hiteapot.3do
    cow-object      # seed: cow.3do
    show-recording  # seed: 3drec.001
    map             # seed: wolfmap0.wad
    walk-recording  # seed: 3rdrec.rec
    key-script
    command-line
    seek-moment
    page-address
)

#pragma once
// The fuzz targets: every reader of a data file, and the key-script and command-line
// parsers. Each target is one function of the input bytes; the fuzzers call it through
// libFuzzer and the tests call it on every kept regression input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace retrace::fuzz {

struct Target {
    const char* name;            // also the folder of its corpus and regressions under fuzz/
    const char* dataFile;        // the data file the input becomes, or null for a parser
    const char* screen;          // the screen that reads the file
    int frames;                  // how long it runs: long enough to read and use the file
    const char* companion;       // another file the screen needs to reach the reader, or null
    const char* companionBytes;  // its contents (a C string)
    int (*run)(const Target& self, const uint8_t* data, std::size_t size);
};

const std::vector<Target>& targets();
const Target* findTarget(const std::string& name);

}  // namespace retrace::fuzz

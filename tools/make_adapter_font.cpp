// Placeholder: writes blank adapter fonts until the drawn fonts land.
#include <cstdio>
int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FILE* f = std::fopen(argv[3], "w");
    if (!f) return 1;
    // The empty braces zero both tables, 2048 and 4096 bytes.
    std::fprintf(f, "#include \"display/adapter_font.h\"\nnamespace retrace {\n"
                    "namespace { const uint8_t k8[256 * 8] = {}; const uint8_t k16[256 * 16] = {}; }\n"
                    "const uint8_t* adapterFont8x8() { return k8; }\n"
                    "const uint8_t* adapterFont8x16() { return k16; }\n}\n");
    // The text is buffered, so a failed write may show only when closing flushes it; hence the
    // exit status.
    return std::fclose(f) == 0 ? 0 : 1;
}

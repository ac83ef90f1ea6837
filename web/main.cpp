// The page's program: the command line the page made of its address, run as the
// program runs anywhere; the page hears the screens it may start at and the end.
#include <emscripten.h>

#include <string>

#include "host/app.h"
#include "host/screen_names.h"

// clang-format off
EM_JS(void, retracePageScreens, (const char* list), {
    Module.page.screens(UTF8ToString(list));
});
EM_JS(void, retracePageEnded, (int status), {
    Module.page.ended(status);
});
// clang-format on

int main(int argc, char** argv) {
    // A screen a line, the hidden part first, then in the order of the sequence: the
    // name the trace gives, the title viewers know, 1 if it waits for keys, and what it
    // shows.
    std::string list;
    for (const auto& screen : retrace::screens()) {
        list += std::string(screen.name) + "\t" + std::string(screen.title) + "\t" +
                (screen.waitsForKeys ? "1" : "0") + "\t" + std::string(screen.description) + "\n";
    }
    retracePageScreens(list.c_str());
    const int status = retrace::host::runProgram(argc, argv);
    retracePageEnded(status);
    return status;
}

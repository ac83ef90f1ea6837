/*
 * Passes the command line on; runProgram's result becomes the exit status.
 */
#include "host/app.h"

int main(int argc, char** argv) {
    return retrace::host::runProgram(argc, argv);
}

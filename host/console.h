#pragma once
// Standard error as the progress line and the program's messages share it: the
// progress line is rewritten in place on a terminal, and anything else written to
// the terminal (a message, a trace line on standard output) erases it first, so
// nothing is glued to it. The next progress update draws it again.
#include <string>

namespace retrace::host {

// "retrace: " and the message, on a line of its own.
void message(const std::string& text);
// The progress line, in place of the one shown; only on a terminal.
void showProgress(const std::string& line);
// Erases the progress line if one is shown.
void eraseProgress();
// Whether standard error is a terminal that can show a progress line.
bool progressCanShow();

}  // namespace retrace::host

#pragma once
// The loader of the two model files.
//
// An object file is a 16-bit vertex count N (low byte first), two more 16-bit counts
// that the show does not use, then N records of three bytes x, y, z, each the
// coordinate plus 128. Nothing after the last record is read.
#include <cstdint>
#include <string_view>

#include "runtime/services.h"
#include "state/show_state.h"

namespace retrace {

// File number of the model being loaded; the recorded commands keep kShowRecordingFile
// open all the while.
constexpr int kObjectFile = 2;

// Fills the screen with colour 0, then reads the file's vertices into the model arrays
// and sets pointCount to its vertex count. A count above 4097 reads 4097 vertices, so
// the arrays are never overrun; bytes missing from a short or absent file read as 0
// (coordinate -128). A negative count reads no vertex and leaves pointCount negative,
// which the passes treat as no points.
void loadObjectFile(DisplayServices& services, ObjectShowState& show, std::string_view name);

}  // namespace retrace

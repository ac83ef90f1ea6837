#pragma once
#include <cstdint>

namespace retrace {

struct Demo;
struct ObjectShowState;
class DisplayServices;

// File number of the recorded commands, open while the show runs.
constexpr int kShowRecordingFile = 1;
// A full showing reads 2223 pairs; the show ends in the frame that reads the last.
constexpr int16_t kShowRecordingBytes = 4446;

void runObjectShow(Demo& demo);
// The show's loop and its end, after the start that runObjectShow makes: a run taken up
// again at the top of the loop goes on here.
void playObjectShow(Demo& demo);

// The driver's preparation right before the show: creates the show's arrays,
// clears the screen, fills waveTable and screenRowOffset.
void prepareObjectShow(Demo& demo);

// The show's start: the object 800 units ahead, at rest and unturned, the view
// distances set, the wave at phase 0.
void startMotion(ObjectShowState& show);

// One frame of the recording: hold the current pair, or read the next.
void advanceRecording(DisplayServices& services, ObjectShowState& show);

// Runs one command character (0 and unknown characters do nothing). "x" and "X" end
// the program.
void runShowCommand(DisplayServices& services, ObjectShowState& show, uint8_t command);

}  // namespace retrace

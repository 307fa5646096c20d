// estimates.h: smoothers of the measured frame duration.
// Call fps_estimate_2speeds(0, frame_seconds) once per frame (reset = 1 on the first
// frame or after a pause); 1 / its result is the frame rate to show. It follows a
// steady rate slowly and jumps to a new one within about 0.2 s after a change of more
// than 20 %. It keeps its state in statics: one caller (the interface thread).
#pragma once

double fps_estimate_simple(double est, double dur, double rate);	// est moved toward dur by min(rate * dur, 1)
double fps_estimate_2speeds(int reset, double dur);

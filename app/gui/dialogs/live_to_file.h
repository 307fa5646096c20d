// live_to_file.h: the Options menu's recording of what the listener hears,
// "Save Live Synthesis Output to File..." and "Suspend Output to File", on the
// live recorder (app/io/live_recording.h).
// The first entry asks for a WAV file in the save chooser and starts the
// recording; chosen again while it runs, it ends it and the file is put in
// place. The second suspends the running recording (what plays meanwhile is
// not kept) and resumes it. Their check marks show the state: the first is
// checked while a recording runs, the second while it is suspended. A
// failure (the file can't be made, a write fails, nothing to suspend) is
// said on the status line (app/io/user_notice.h) and both marks are cleared.
//
//	live_to_file_actions();	// the frame loop, every frame: the two requests, then the ring into the file
//
// Quitting ends a running recording (save_sound_live(NULL, 0, -1)). Main thread.
#pragma once

void live_to_file_actions();

int live_to_file_suspended();	// 1 while the running recording is suspended

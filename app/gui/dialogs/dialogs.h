// dialogs.h: the editor's dialogs put into the dialog look's table
// (app/gui/dialogs/dialog_look.h), in the order dialogs_frame runs them: the Open
// window's root, the console's root, then New file, the save format, the
// save's progress, the limiter, the audio output, About and the duration,
// each opened in front of those before it. This file sits above the look and above every dialog, so
// the look runs them all without calling any of them by name.
//
//	dialogs_register();	// once at start-up, before the first frame
//
// A second call adds nothing (tests call it in each fixture). Main thread.
#pragma once

void dialogs_register();

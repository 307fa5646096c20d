// shell_install.h: the shell's side of shell_seam (app/shell_seam.h). The
// program fills every entry of the table with the shell's own function once
// the panel, the menus and the document image exist, so a command line, an
// archive or a load shows its effect in the window: the knobs and the Layers
// menu refreshed, the gamma knob set, check marks, the view's zoom control
// turned on by a "zoom" line, the view fitted and the image redrawn.
//
//	ctrl = control_text_init(...); menu = menu_init(...); sound_init(&snd, &img);
//	shell_seam_install();	// from here on the document's calls reach the window
//
// The entries may be called before the panel or the menus exist (tests run
// the reader with none): each then leaves what is missing alone.
// Main thread, before any other thread can run a command line.
#pragma once

void shell_seam_install();

// The entries of shell_seam that the display does not own, as installed
void shell_gamma_knob(float gamma);	// the panel's gamma knob shows gamma (value, angle, text)
void shell_zoom_control_on();		// the toolkit's zoom controls answer the mouse and keys again

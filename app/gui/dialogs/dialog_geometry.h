// dialog_geometry.h: the places of a dialog window's elements in the window,
// printed for a program that drives the editor from outside (the end-to-end
// tests of tests/app/e2e/) and clicks a button where it is drawn instead of
// guessing it from pixels. With MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY set, every
// dialog prints, once it is placed and again whenever it moves, one line per
// element on standard output:
//
//	Dialog "Create New Project" element 50 button "Create" box 612 480 90 30
//
// the window's title (its element 0's label), the element's number, type and
// label, then the top-left corner, width and height of its box in window
// pixels, as the menus' places are printed (MIRAVOLANTEX_PRINT_MENU_GEOMETRY).
//
//	dialog_geometry_frame(layout);	// after the window is drawn, each frame
//
// Main thread only: the lines last printed are kept per layout.
#pragma once
#include <cstdio>

struct gui_layout_t;

// The lines of the layout's elements as they are placed now, with the view
// of the thread (zc), into out; 1 when printed, 0 when they are what the last
// call for this layout printed (nothing printed then)
int dialog_print_geometry(FILE *out, gui_layout_t *layout);
// dialog_print_geometry on standard output when MIRAVOLANTEX_PRINT_DIALOG_GEOMETRY is set
void dialog_geometry_frame(gui_layout_t *layout);
// Forgets what was printed, so that each layout prints again
void dialog_geometry_reset();

// main.cpp: the editor's entry point.
// Start-up and the main loop are not written yet; this sets up the document
// side (app_init) and prints the program's name, so the build and the run
// script can be checked end to end.
#include "app/app_init.h"
#include <cstdio>

int main(int argc, char **argv)
{
	(void) argc; (void) argv;
	app_init();
	fprintf(stdout, "Miravolantex\n");
	return 0;
}

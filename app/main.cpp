// main.cpp: the editor's entry point.
// Start-up and the main loop are not written yet; this prints the program's
// name so the build and the run script can be checked end to end.
#include <cstdio>

int main(int argc, char **argv)
{
	(void) argc; (void) argv;
	fprintf(stdout, "Miravolantex\n");
	return 0;
}

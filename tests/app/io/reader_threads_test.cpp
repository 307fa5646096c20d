// The command reader keeps its words in static storage, and two threads give it
// lines (the main thread, and the import thread of the Open window): each line
// must be read whole before the other thread's next one, and a thread already
// inside run_line must get back in.
#include "../app_fixture.h"
#include <atomic>
#include <thread>

TEST(ReaderThreads, TwoThreadsEachKeepTheirOwnWords)
{
	AppDoc a, b;
	const int rounds = 300;
	std::atomic<int> missed{0};
	// the two lines differ in their second word, which the reader keeps in a
	// shared buffer: read in between, one thread's word would turn the other's
	// line into a different command
	std::thread other([&] {
		for (int i = 0; i < rounds; i++)
		{
			char line[128];
			snprintf(line, sizeof line, "Analysis pitch resolution %d px/octave", 1 + i);
			b.run(line);
			if (b.s.anal.bpo != (float) (1 + i))
				missed++;
		}
	});
	for (int i = 0; i < rounds; i++)
	{
		char line[128];
		snprintf(line, sizeof line, "Analysis frequency range %d Hz - %d Hz", 100 + i, 4000 + i);
		a.run(line);
		if (a.s.anal.fmin != (float) (100 + i) || a.s.anal.fmax != (float) (4000 + i))
			missed++;
	}
	other.join();
	EXPECT_EQ(missed.load(), 0);
}

// A line run from under a line on the same thread (here from the refresh that
// ends every line, as a shell's refresh may) gets into the reader at once
TEST(ReaderThreads, ALineRunFromUnderALineDoesNotWaitForItself)
{
	static AppDoc *doc;
	AppDoc d;
	doc = &d;
	std::atomic<int> done{0};
	std::thread t([&] {
		shell_seam.refresh_ui = [](sound_state_t *, int *) {
			static int inside = 0;
			if (inside++ == 0)
				doc->run("Analysis time resolution 37 px/s");
			inside--;
		};
		d.run("Analysis pitch resolution 12 px/octave");
		shell_seam = default_shell_seam();
		done = 1;
	});
	// a hang guard, not a timing: the lines take microseconds
	for (int i = 0; i < 5000 && !done.load(); i++)
		usleep(1000);
	if (!done.load())
	{
		t.detach();	// it waits for itself for good
		FAIL() << "run_line waited for itself";
	}
	t.join();
	EXPECT_EQ(d.s.anal.bpo, 12.f);
	EXPECT_EQ(d.s.anal.pps, 37.f);
}

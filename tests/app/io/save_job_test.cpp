// The sound's save on a thread of its own: the "Save" line returns while the
// sound is rendered, the caller goes on (as the window's frames do), the
// document is held as it is meanwhile, and the file comes whole through its
// temporary file, or the failure is told.
#include "app/io/save_job.h"
#include "app/io/command_reader.h"
#include "app/io/document_io.h"
#include "app/io/sound_files.h"
#include "app/io/user_notice.h"
#include "app/sound/sound_flags.h"
#include "app/sound/synth_threads.h"
#include "support/general/time.h"
#include "../app_fixture.h"
#include <atomic>
#include <dirent.h>
#include <string>

#include <gtest/gtest.h>

namespace {

// The render's blocks wait here until the test lets them go (10 s at most, so
// a render held on the caller's thread ends the test with a failure, not a hang)
std::atomic<int> render_gate{0};
void hold_render(sound_state_t *, int)
{
	for (int i = 0; i < 1000 && !render_gate.load(); i++)
		sleep_ms(10);
}

// Opens a 440 Hz tone of that length, written in folder, as d's document;
// false when it didn't open
bool open_tone(AppDoc &d, TempFolder &folder, double seconds)
{
	std::string wav = folder.path("tone.wav");
	write_tone_wav(wav, seconds, 44100, {440.}, {0.25});
	d.run("Open \"" + wav + "\"");
	loaded_file_reception(&d.s);
	return d.img.w > 1;
}

int files_in(const std::string &dir)
{
	int n = 0;
	DIR *d = opendir(dir.c_str());
	for (struct dirent *e; d && (e = readdir(d));)
		n += e->d_name[0] != '.' || strstr(e->d_name, ".tmp") != NULL;
	if (d)
		closedir(d);
	return n;
}

}

TEST(SaveJob, TheLineReturnsWhileTheSoundIsRenderedAndTheDocumentIsHeld)
{
	struct Case { const char *name; int lossless; } cases[] = {{"lossless", 1}, {"noise", 0}};
	TempFolder folder("save_job");
	for (const Case &c : cases)
	{
		AppDoc d;
		std::string wav = folder.path("tone.wav"), out = folder.path("out.wav"), other = folder.path("other.wav");
		write_tone_wav(wav, 2., 44100, {440.}, {0.25});
		write_tone_wav(other, 1., 44100, {880.}, {0.25});
		d.run("Open \"" + wav + "\"");
		loaded_file_reception(&d.s);
		ASSERT_GT(d.img.w, 1) << c.name;
		synthesis_set_lossless(c.lossless);
		const uint64 before = d.composite_hash();
		const int files_before = files_in(folder.dir);

		save_jobs_in_background.store(1);
		render_gate.store(0);
		synth_after_render_hook = hold_render;
		double t0 = get_time_hr();
		d.run("Save \"" + out + "\"");
		double returned = get_time_hr() - t0;
		EXPECT_EQ(cmd_reader.save_ok, 2) << c.name << ": a job started";
		EXPECT_LT(returned, 2.) << c.name << ": the line waited for the render";
		EXPECT_EQ(save_job_busy(), 1) << c.name;
		EXPECT_LT(save_job_progress(), 1.) << c.name;
		EXPECT_EQ(save_job_path(), out) << c.name;

		// meanwhile the document stays as the render reads it
		d.run("Operation vertical flip");
		EXPECT_EQ(d.composite_hash(), before) << c.name << ": an edit ran during the save";
		char notice[USER_NOTICE_BYTES] = "";
		user_notice_get(notice, sizeof notice);
		EXPECT_NE(strstr(notice, "is still being saved"), nullptr) << c.name << ": " << notice;
		d.run("Open \"" + other + "\"");
		EXPECT_EQ(d.s.load.done.load(), 0) << c.name << ": a load started during the save";
		loaded_file_reception(&d.s);
		EXPECT_EQ(d.composite_hash(), before) << c.name;
		d.run("// a note changes nothing and is taken");
		EXPECT_EQ(cmd_reader.refused, 0) << c.name;

		render_gate.store(1);
		save_job_outcome_t o = {};
		EXPECT_EQ(save_job_wait(&o), 1) << c.name;
		synth_after_render_hook = NULL;
		save_jobs_in_background.store(0);
		synthesis_set_lossless(0);
		EXPECT_EQ(o.ok, 1) << c.name << ": " << o.why;
		EXPECT_EQ(std::string(o.path), out) << c.name;
		EXPECT_EQ(save_job_busy(), 0) << c.name;

		size_t n = 0;
		int channels = 0, rate = 0;
		float *snd = load_sound_fl32_select_chan(out.c_str(), &n, &channels, &rate, 0);
		ASSERT_NE(snd, nullptr) << c.name;
		float peak = 0.f;
		for (size_t i = 0; i < n; i++)
			peak = fmaxf(peak, fabsf(snd[i]));
		free(snd);
		EXPECT_NEAR((double) n, 88200., 200.) << c.name;
		EXPECT_GT(peak, 0.f) << c.name;
		// the file and nothing beside it: its temporary file was renamed
		EXPECT_EQ(files_in(folder.dir), files_before + 1) << c.name;
		// the document is the user's again
		d.run("Operation vertical flip");
		EXPECT_NE(d.composite_hash(), before) << c.name;
		remove(out.c_str());
	}
}

// A save that can't be written ends told, with the reason, and leaves the job idle
TEST(SaveJob, AFailureIsToldWithItsReason)
{
	TempFolder folder("save_job_fail");
	AppDoc d;
	std::string out = folder.path("no such folder/out.wav");
	ASSERT_TRUE(open_tone(d, folder, 1.));
	save_jobs_in_background.store(1);
	d.run("Save \"" + out + "\"");
	save_jobs_in_background.store(0);
	EXPECT_EQ(cmd_reader.save_ok, 2);
	save_job_outcome_t o = {};
	EXPECT_EQ(save_job_wait(&o), 1);
	EXPECT_EQ(o.ok, 0);
	EXPECT_NE(o.why[0], 0) << "no reason";
	EXPECT_EQ(save_job_busy(), 0);
	// a second save may start
	save_jobs_in_background.store(1);
	d.run("Save \"" + folder.path("out.wav") + "\"");
	save_jobs_in_background.store(0);
	EXPECT_EQ(save_job_wait(&o), 1);
	EXPECT_EQ(o.ok, 1) << o.why;
}

// A render that leaves a block unrendered (a worker stopped, out of memory or
// without its composite) writes no file with a silent gap: the save is told
// as failed. The tone's blocks outnumber the workers, so that some are never
// claimed once the first rendered has asked the workers to stop.
static void stop_at_first_block(sound_state_t *r, int)
{
	r->stop.store(1);
}

TEST(SaveJob, ARenderThatLeftABlockIsNoSave)
{
	TempFolder folder("save_job_gap");
	AppDoc d;
	std::string out = folder.path("out.wav");
	ASSERT_TRUE(open_tone(d, folder, 30.));
	save_jobs_in_background.store(1);
	synth_after_render_hook = stop_at_first_block;
	testing::internal::CaptureStderr();
	d.run("Save \"" + out + "\"");
	save_job_outcome_t o = {};
	EXPECT_EQ(save_job_wait(&o), 1);
	testing::internal::GetCapturedStderr();
	synth_after_render_hook = NULL;
	save_jobs_in_background.store(0);
	EXPECT_EQ(o.ok, 0) << "a sound with a gap was saved";
	EXPECT_NE(o.why[0], 0) << "no reason";
	FILE *f = fopen(out.c_str(), "rb");
	EXPECT_EQ(f, nullptr) << "a file was written";
	if (f)
		fclose(f);
}

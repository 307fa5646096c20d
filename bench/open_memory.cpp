// Where the bytes of a long recording go: one headless Open of a generated
// 16-bit stereo (or mono) 44.1 kHz WAV of chords and noise, as bench_document_open does
// it (the "Open" line, the reception, compositing and a 1740 x 753 view), in a
// fresh process, then the Open time, the peak memory (VmHWM) after each step
// and the memory of every buffer the document holds after it, allocated and
// resident (pages the process has touched), with the bytes per second of audio.
//
//	bench_open_memory            10 minutes
//	bench_open_memory 60         60 minutes (a WAV of 640 MB in /tmp)
//	bench_open_memory 180 mono   3 hours of mono
//	MIRAVOLANTEX_BENCH_SOUND=f.wav bench_open_memory   that file instead
//
// One Open per process: the peak of a process only grows, so a second Open
// would report the first one's. Buffers that share pages (the same block under
// two names) are listed under each name and counted once in the total.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include "app/app_init.h"
#include "app/gui/view/image_display.h"
#include "app/io/command_reader.h"
#include "app/io/file_loading.h"
#include "app/io/history.h"
#include "app/graphics/compositing.h"
#include "app/graphics/image_state.h"
#include "app/sound/sound_blocks.h"
#include "app/sound/sound_state.h"
#include "bench/bench_clock.h"
#include "bench/document_view.h"
#include "support/general/parallel_rows.h"
#include "support/memory/shared_pages.h"
#include <atomic>
#include <thread>

namespace {

// A 16-bit stereo WAV: a C major chord on the left, an A minor one on the
// right, a slow tremolo on each, over a little white noise; mono: the left alone
std::string write_chords(const char *dir, int seconds, int channels)
{
	std::string path = std::string(dir) + "/chords.wav";
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL)
		return "";
	const uint32_t rate = 44100, frames = rate * (uint32_t) seconds, frame_bytes = 2 * channels, data = frames * frame_bytes;
	auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
	auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
	fwrite("RIFF", 1, 4, f), u32(36 + data), fwrite("WAVEfmt ", 1, 8, f);
	u32(16), u16(1), u16(channels), u32(rate), u32(rate * frame_bytes), u16(frame_bytes), u16(16);
	fwrite("data", 1, 4, f), u32(data);
	const double left[] = {261.63, 329.63, 392.00}, right[] = {220.00, 261.63, 329.63};
	// one second of each chord (whole periods of 1 Hz multiples are not needed:
	// the phases carry on from second to second)
	double pl[3] = {0, 0, 0}, pr[3] = {0, 0, 0};
	uint32_t noise = 12345;
	std::vector<int16_t> buf(2 * rate);
	for (uint32_t t0 = 0; t0 < frames; t0 += rate)
	{
		uint32_t count = frames - t0 < rate ? frames - t0 : rate;
		for (uint32_t i = 0; i < count; i++)
		{
			double t = (double) (t0 + i) / rate, l = 0, r = 0;
			for (int k = 0; k < 3; k++)
			{
				l += sin(pl[k]), pl[k] += 2. * M_PI * left[k] / rate;
				r += sin(pr[k]), pr[k] += 2. * M_PI * right[k] / rate;
			}
			double trem = 0.75 + 0.25 * sin(2. * M_PI * 0.2 * t);
			noise = noise * 1664525u + 1013904223u;
			double n = ((double) (noise >> 8) / (1 << 24) - 0.5) * 0.05;
			if (channels == 1)
				buf[i] = (int16_t) (7000. * trem * l + 32767. * n);
			else
			{
				buf[2 * i] = (int16_t) (7000. * trem * l + 32767. * n);
				buf[2 * i + 1] = (int16_t) (7000. * trem * r - 32767. * n);
			}
		}
		for (int k = 0; k < 3; k++)
			pl[k] = fmod(pl[k], 2. * M_PI), pr[k] = fmod(pr[k], 2. * M_PI);
		fwrite(buf.data(), frame_bytes, count, f);
	}
	fclose(f);
	return path;
}

// A field of /proc/self/status, in bytes (the file gives kB); -1 when absent
double status_bytes(const char *field)
{
	FILE *f = fopen("/proc/self/status", "r");
	if (f == NULL)
		return -1;
	char line[256];
	double v = -1;
	size_t len = strlen(field);
	while (fgets(line, sizeof line, f))
		if (strncmp(line, field, len) == 0 && line[len] == ':')
			v = atof(line + len + 1) * 1024.;
	fclose(f);
	return v;
}

// Bytes of [p, p + bytes) in pages the process has touched
size_t resident_bytes(const void *p, size_t bytes)
{
	if (p == NULL || bytes == 0)
		return 0;
	const size_t page = (size_t) sysconf(_SC_PAGESIZE);
	uintptr_t a = (uintptr_t) p & ~(uintptr_t) (page - 1), b = ((uintptr_t) p + bytes + page - 1) & ~(uintptr_t) (page - 1);
	size_t pages = (b - a) / page;
	std::vector<unsigned char> vec(pages);
	if (mincore((void *) a, b - a, vec.data()) != 0)
		return 0;
	size_t n = 0;
	for (size_t i = 0; i < pages; i++)
		n += vec[i] & 1;
	size_t r = n * page;
	return r < bytes ? r : bytes;
}

// For the mapping that starts at p (a block in a memory file): the pages it
// has touched ("Rss") and those of them it copied on writing ("Anonymous"),
// in bytes, and the file's inode; 0 when /proc/self/smaps has no such mapping
unsigned long smaps_of(const void *p, size_t *rss, size_t *anon)
{
	*rss = *anon = 0;
	FILE *f = fopen("/proc/self/smaps", "r");
	if (f == NULL)
		return 0;
	char line[512];
	int in = 0;
	unsigned long inode = 0;
	while (fgets(line, sizeof line, f))
	{
		unsigned long a, b, off, ino;
		char perms[8], dev[16];
		if (sscanf(line, "%lx-%lx %7s %lx %15s %lu", &a, &b, perms, &off, dev, &ino) == 6)
		{
			if (in)
				break;
			in = a == (unsigned long) (uintptr_t) p;
			inode = in ? ino : 0;
			continue;
		}
		if (in && strncmp(line, "Rss:", 4) == 0)
			*rss = (size_t) atol(line + 4) * 1024;
		if (in && strncmp(line, "Anonymous:", 10) == 0)
			*anon = (size_t) atol(line + 10) * 1024;
	}
	fclose(f);
	return inode;
}

// CPU seconds of the process so far, user and system: on a shared machine
// they vary less than the wall time
void cpu_seconds(double *user, double *sys)
{
	rusage r;
	getrusage(RUSAGE_SELF, &r);
	*user = r.ru_utime.tv_sec + r.ru_utime.tv_usec * 1e-6;
	*sys = r.ru_stime.tv_sec + r.ru_stime.tv_usec * 1e-6;
}

// The largest VmRSS seen, sampled every 2 ms while the Open runs, and the
// step it was seen in
std::atomic<int> sampling{1}, step{0};
double rss_peak[8];

void sample_rss()
{
	const double page = (double) sysconf(_SC_PAGESIZE);
	while (sampling.load())
	{
		FILE *f = fopen("/proc/self/statm", "r");
		long size = 0, res = 0;
		if (f)
		{
			if (fscanf(f, "%ld %ld", &size, &res) != 2)
				res = 0;
			fclose(f);
		}
		int k = step.load();
		if (k == 0 && anal_progress.load() > 0.)
			k = 4;	// the analysis's rows, after the reading and the forward transform
		if (res * page > rss_peak[k])
			rss_peak[k] = res * page;
		usleep(2000);
	}
}

struct component_t {
	std::string name, kind;
	const void *p;
	size_t bytes;
};

const double MB = 1e6;

}	// namespace

int main(int argc, char **argv)
{
	// the options of Google Benchmark, which scripts/bench.sh gives every
	// benchmark, are let through
	int minutes = 10, channels = 2;
	for (int i = 1; i < argc; i++)
		if (strcmp(argv[i], "mono") == 0)
			channels = 1;
		else if (strncmp(argv[i], "--", 2) != 0)
			minutes = atoi(argv[i]);
	// a WAV holds less than 4 GiB of samples
	if (minutes < 1 || (double) minutes * 60 * 44100 * 2 * channels >= 4294967296. - 64)
	{
		fprintf(stderr, "usage: %s [minutes, 1 to 405 stereo or 811 mono] [mono]\n", argv[0]);
		return 2;
	}
	app_init();
	std::string path;
	char dir[] = "/tmp/miravolantex_openmem_XXXXXX";
	const char *given = getenv("MIRAVOLANTEX_BENCH_SOUND");
	if (given)
		path = given;
	else
	{
		if (mkdtemp(dir) == NULL)
			return 1;
		printf("writing %d minutes of 16-bit %s 44.1 kHz chords and noise...\n", minutes, channels == 1 ? "mono" : "stereo");
		fflush(stdout);
		path = write_chords(dir, minutes * 60, channels);
	}
	if (path.empty())
		return 1;

	static image_state_t img;
	static sound_state_t s;
	static std::vector<uint8> screen((size_t) 1920 * 1080 * 4);
	char title[256] = "";
	int redraw = 0;
	app_document_init(&img, &s);
	bench_view_width();
	double hwm0 = status_bytes("VmHWM");
	std::thread sampler(sample_rss);

	double u0, s0;
	cpu_seconds(&u0, &s0);
	double t0 = bench_now_s();
	std::string line = "Open \"" + path + "\"";
	run_line(line.c_str(), &s, title, &redraw, NULL);
	double t1 = bench_now_s(), hwm1 = status_bytes("VmHWM");
	step = 1;
	loaded_file_reception(&s);
	double t2 = bench_now_s(), hwm2 = status_bytes("VmHWM");
	step = 2;
	if (img.w <= 0 || img.h <= 0)
	{
		fprintf(stderr, "nothing was opened of %s\n", path.c_str());
		return 1;
	}
	process_layers(&s);
	double t3 = bench_now_s(), hwm3 = status_bytes("VmHWM");
	step = 3;
	bench_view_document(&img, &s, screen.data(), &redraw);
	double t4 = bench_now_s(), hwm4 = status_bytes("VmHWM"), rss = status_bytes("VmRSS"), u4, s4;
	cpu_seconds(&u4, &s4);
	sampling = 0;
	sampler.join();

	double seconds = orig_len > 0 ? (double) orig_len / SOUND_SAMPLERATE : minutes * 60.;
	printf("sound: %s, %.0f s, image %d x %d (%.1f MB a full image)\n", path.c_str(), seconds, img.w, img.h,
		(double) img.w * img.h * 4 / MB);
	printf("open: %.3f s (analysis %.3f, reception %.3f, compositing %.3f, view %.3f)\n",
		t4 - t0, t1 - t0, t2 - t1, t3 - t2, t4 - t3);
	printf("open CPU: %.3f s user, %.3f s system\n", u4 - u0, s4 - s0);
	printf("VmHWM: %.1f MB before, after the analysis %.1f, the reception %.1f, compositing %.1f, the view %.1f; VmRSS now %.1f\n",
		hwm0 / MB, hwm1 / MB, hwm2 / MB, hwm3 / MB, hwm4 / MB, rss / MB);
	printf("largest VmRSS sampled in each step: reading and the forward transform %.1f MB, the analysis's rows %.1f, reception %.1f, compositing %.1f, view %.1f\n",
		rss_peak[0] / MB, rss_peak[4] / MB, rss_peak[1] / MB, rss_peak[2] / MB, rss_peak[3] / MB);
	printf("peak per second of audio: %.3f MB/s (the Open's own share %.3f MB/s)\n",
		hwm4 / MB / seconds, (hwm4 - hwm0) / MB / seconds);
	// for telling whether a change to the Open left its pixels as they were
	float peak = 0.f;
	unsigned long long hash = (unsigned long long) document_composite_hash(&s, &peak);
	printf("composite hash %016llx, peak %.9g\n", hash, peak);

	// The whole-sound transform lives only inside the analysis
	int *sizes = NULL;
	float r = SOUND_SAMPLERATE;
	int count = orig_len > 0 ? anal_transform_sizes(orig_len, SOUND_SAMPLERATE, img.h, s.fmax / r, s.pps / r,
		s.fmin / r, s.anal.bpo, s.anal.min_bpo, s.anal.transition_pps, s.anal.logbase, 0, &sizes) : 0;
	if (count > 0)
	{
		int max_m = 0;
		for (int i = 1; i < count; i++)
			max_m = sizes[i] > max_m ? sizes[i] : max_m;
		double K = 2. * floor((double) s.pps / r * sizes[0] / 2. + .5);
		double per_thread = (2. * (max_m > K ? max_m : K) + K) * sizeof(float);
		int threads = parallel_thread_count();
		std::vector<int> distinct(sizes + 1, sizes + count);
		std::sort(distinct.begin(), distinct.end());
		distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
		double points = 0;
		for (int m : distinct)
			points += m;
		printf("row transforms: %zu sizes, %.1f M points in all (each size's plan keeps tables of about its points)\n",
			distinct.size(), points / 1e6);
		printf("transient: the whole-sound transform %.1f MB (%d floats), given back as the rows pass; work buffers up to %.1f MB a thread (%d threads: %.1f MB), for the widest rows; both freed by the end of the analysis\n",
			(double) sizes[0] * 4 / MB, sizes[0], per_thread / MB, threads, per_thread * threads / MB);
	}
	free(sizes);

	std::vector<component_t> parts;
	size_t image_bytes = (size_t) img.w * img.h * sizeof(float);
	auto image = [&](const char *name, const char *kind, float **rows, size_t bytes) {
		if (rows)
			parts.push_back({name, kind, rows[0], bytes});
	};
	parts.push_back({"original sound", "samples", orig_snd, (size_t) (orig_len > 0 ? orig_len : 0) * sizeof(float)});
	size_t block_bytes = (size_t) SOUND_BLOCK_SIZE * sizeof(float);
	if (s.blocks)
		for (int b = 0; b < SOUND_BLOCK_TABLE; b++)
			if (s.blocks[b])
				parts.push_back({"sound block " + std::to_string(b), "synthesised samples", s.blocks[b], block_bytes});
	image("composite", "image h x w", img.composite, image_bytes);
	image("group accumulator", "image h x w", img.group_acc, image_bytes);
	image("live copy by column", "image w x h", img.transposed, image_bytes);
	image("undo", "image h x w", img.undo, image_bytes);
	image("document original", "image", img.orig, (size_t) img.orig_w * img.orig_h * sizeof(float));
	for (int i = 0; i < img.count; i++)
	{
		layer_t *l = &img.layers[i];
		std::string n = std::string("layer ") + std::to_string(i) + " \"" + (l->name ? l->name : "") + "\"";
		image((n + " pixels").c_str(), "image h x w", l->data, image_bytes);
		image((n + " original").c_str(), "image", l->orig, (size_t) l->orig_w * l->orig_h * sizeof(float));
	}
	if (img.pic)
		parts.push_back({"picture", "RGBx bytes", img.pic, (size_t) img.pic_w * img.pic_h * 4});
	if (img.display)
		parts.push_back({"view", "RGBx bytes", img.display, (size_t) img.display_w * img.display_h * 4});
	if (s.live_noise)
		parts.push_back({"noise bank", "floats", s.live_noise, (size_t) s.live_noise_len * s.live_noise_rows * sizeof(float)});

	// "resident" is memory of the buffer's own: pages it touched, or for a
	// block in a memory file the pages it copied on writing; the file's pages,
	// shared by its block and views, are counted once, on the first of them
	printf("\n%-34s %-22s %10s %10s %9s\n", "buffer", "kind", "alloc MB", "resident", "kB/s");
	size_t total_alloc = 0, total_res = 0, in_rss = 0;	// in_rss: what VmRSS counts of them
	std::vector<unsigned long> files;
	for (size_t i = 0; i < parts.size(); i++)
	{
		const component_t &c = parts[i];
		const component_t *same = NULL;
		for (size_t j = 0; j < i && same == NULL; j++)
			if (parts[j].p == c.p)
				same = &parts[j];
		size_t res = 0, rss_map = 0, anon = 0, file = 0;
		std::string note;
		if (shared_pages_is_block(c.p))
		{
			unsigned long inode = smaps_of(c.p, &rss_map, &anon);
			res = anon;
			int seen = 0;
			for (unsigned long f : files)
				seen |= f == inode;
			if (!seen)
			{
				files.push_back(inode);
				file = shared_pages_file_bytes(c.p);
			}
			char buf[160];
			snprintf(buf, sizeof buf, "  (memory file %lu%s: %.1f MB mapped here, %.1f MB of the file)", inode,
				seen ? ", shared" : "", rss_map / MB, file / MB);
			note = buf;
		}
		else
			res = resident_bytes(c.p, c.bytes);
		if (same)
			note = "  (the block of " + same->name + ")";
		else
			total_alloc += c.bytes, total_res += res + file, in_rss += shared_pages_is_block(c.p) ? rss_map : res;
		printf("%-34s %-22s %10.1f %10.1f %9.1f%s\n", c.name.c_str(), c.kind.c_str(), c.bytes / MB, (res + file) / MB,
			(res + file) / 1e3 / seconds, note.c_str());
	}
	printf("%-34s %-22s %10.1f %10.1f %9.1f\n", "total", "", total_alloc / MB, total_res / MB, total_res / 1e3 / seconds);
	printf("rest of the process (VmRSS minus the buffers' pages mapped): %.1f MB\n", (rss - (double) in_rss) / MB);

	// every mapping of more than 8 MB resident, for what the table leaves out
	if (getenv("MIRAVOLANTEX_BENCH_MAPS"))
	{
		FILE *f = fopen("/proc/self/smaps", "r");
		char line[512], head[512] = "";
		while (f && fgets(line, sizeof line, f))
		{
			unsigned long a, b;
			if (sscanf(line, "%lx-%lx", &a, &b) == 2 && strchr(line, ' ') && line[strlen(line) - 1] == '\n' && strstr(line, ":") == NULL)
				snprintf(head, sizeof head, "%s", line);
			else if (sscanf(line, "%lx-%lx", &a, &b) == 2 && strncmp(line, "Rss", 3) != 0)
				snprintf(head, sizeof head, "%s", line);
			if (strncmp(line, "Rss:", 4) == 0 && atol(line + 4) > 8192)
				printf("mapping %.1f MB resident: %s", atol(line + 4) / 1e3, head);
		}
		if (f)
			fclose(f);
	}

	app_document_free(&img, &s);
	if (!given)
	{
		remove(path.c_str());
		rmdir(dir);
	}
	return 0;
}

// save_fault_harness.h: the ways a save is cut short, run against any saver of the
// program. A save_case_t names a saver, the old content of a file and a function
// that saves the new content over it; the harness puts the old file in place (under
// a 250-byte name, close to the 255-byte limit), cuts the save short and checks that
// the file is afterwards the old one or the new one, byte for byte, and that a save
// that failed said so:
//	- save_killed_midway: a child saves in a loop and is killed at random moments;
//	  a later save also removes the temporary files the killed ones left;
//	- save_over_size_limit: a child saves under a file-size limit (SIGXFSZ ignored);
//	- save_on_full_disk: a child saves on a small tmpfs of its own (a private mount
//	  namespace) with no free block or no free inode left.
// Each returns "" when everything held, else what went wrong; save_on_full_disk
// returns save_disk_unavailable when no tmpfs can be mounted here (not root).
// The expect_ functions run one way over a table of cases.
//
//	save_case_t c = {"WAV", ".wav", old_bytes, "", [&](const std::string &p) { return save_wav(p); }};
//	EXPECT_EQ(save_killed_midway(c), "") << c.name;
//	expect_kept_on_full_disk({c});
#pragma once
#include <gtest/gtest.h>
#include "text_file.h"
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

struct save_case_t {
	std::string name;	// names the saver in failure messages
	std::string ext;	// the target's extension, for savers that choose a format by it
	std::string old_bytes;	// the file before the save
	std::string new_bytes;	// the file after a whole save; "" to take what save_new writes over old_bytes
	// saves the new content at path (over old_bytes); 1 when the saver says it saved
	std::function<int(const std::string &path)> save_new;
};

static const char save_disk_unavailable[] = "no tmpfs can be mounted here";

//==== Files ====

// 1 when written whole (plainly: this is the test putting a file in place)
static inline int harness_write(const std::string &path, const std::string &bytes)
{
	FILE *f = fopen(path.c_str(), "wb");
	if (f == NULL)
		return 0;
	int ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	return (fclose(f) == 0) && ok;
}

// The temporary files of saves left in dir
static inline int harness_temp_count(const std::string &dir)
{
	int n = 0;
	DIR *d = opendir(dir.c_str());
	if (d == NULL)
		return -1;
	while (struct dirent *e = readdir(d))
		n += strncmp(e->d_name, ".miravolantex.", 14) == 0;
	closedir(d);
	return n;
}

// A folder of its own, removed with everything in it. In memory (/dev/shm) where
// there is one: a save's flush to the disk costs nothing there, which keeps the
// many saves of these tests fast, and cutting a save short works the same way.
struct HarnessFolder {
	std::string dir;
	HarnessFolder()
	{
		char shm[] = "/dev/shm/save_faults_XXXXXX", t[] = "/tmp/save_faults_XXXXXX";
		if (mkdtemp(shm))
			dir = shm;
		else if (mkdtemp(t))
			dir = t;
		else
			ADD_FAILURE() << "no temporary folder";
	}
	~HarnessFolder()
	{
		if (!dir.empty())
			(void) !system(("rm -rf " + dir).c_str());
	}
};

// A name of 250 bytes with the case's extension: a temporary name made by adding
// to the target's name doesn't fit the 255-byte limit
static inline std::string harness_long_name(const save_case_t &c)
{
	return std::string(250 - c.ext.size(), 'n') + c.ext;
}

// Which version the file at path is, as a text for messages
static inline std::string harness_verdict(const save_case_t &c, const std::string &path)
{
	std::string now = read_text_file(path);
	if (now == c.old_bytes)
		return "old";
	if (now == c.new_bytes)
		return "new";
	return "cut (" + std::to_string(now.size()) + " bytes; old " + std::to_string(c.old_bytes.size()) +
		", new " + std::to_string(c.new_bytes.size()) + ")";
}

// Fills in new_bytes from a save under normal conditions, and checks that one works
static inline std::string harness_prepare(save_case_t &c, const std::string &dir)
{
	std::string path = dir + "/" + harness_long_name(c);
	if (!harness_write(path, c.old_bytes))
		return "the old file can't be put in place";
	fflush(NULL);
	if (!c.save_new(path))
		return "a save under normal conditions failed";
	if (c.new_bytes.empty())
		c.new_bytes = read_text_file(path);
	else if (read_text_file(path) != c.new_bytes)
		return "a save under normal conditions wrote something else";
	if (c.new_bytes == c.old_bytes)
		return "the old and the new file are the same";
	remove(path.c_str());
	return "";
}

// Runs body in a child with its standard error going to err_path; its exit code
// (-1 when it was killed), or -2 when no child can be made
static inline int harness_in_child(const std::string &err_path, const std::function<int()> &body)
{
	fflush(NULL);	// buffered output would be written twice, by the child too
	pid_t pid = fork();
	if (pid < 0)
		return -2;
	if (pid == 0)
	{
		int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (fd >= 0)
			dup2(fd, 2);
		_exit(body());
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

//==== Killed midway ====

// Each try starts from the old file, lets a child save the new one in a loop and
// kills it after a random delay within about two saves, at any stage of a save
static inline std::string save_killed_midway(save_case_t c, int tries = 20)
{
	HarnessFolder folder;
	std::string why = harness_prepare(c, folder.dir);
	if (!why.empty())
		return why;
	std::string path = folder.dir + "/" + harness_long_name(c);

	// how long one save takes here, to aim the kills
	harness_write(path, c.old_bytes);
	struct timeval t0, t1;
	gettimeofday(&t0, NULL);
	c.save_new(path);
	gettimeofday(&t1, NULL);
	long save_us = (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_usec - t0.tv_usec);

	// a fresh child is slow at first (every page it touches is copied): it saves
	// once to a file of its own before the kill clock starts
	std::string warm = folder.dir + "/warm" + c.ext;
	std::mt19937 rng(12345);
	for (int t = 0; t < tries; t++)
	{
		if (!harness_write(path, c.old_bytes) || !harness_write(warm, c.old_bytes))
			return "the old file can't be put back";
		int go[2];
		if (pipe(go) != 0)
			return "no pipe";
		fflush(NULL);
		pid_t pid = fork();
		if (pid < 0)
			return "no child";
		if (pid == 0)
		{
			close(go[0]);
			c.save_new(warm);
			if (write(go[1], "g", 1) != 1) {}	// saving starts now
			for (;;)
				c.save_new(path);
		}
		close(go[1]);
		char g;
		if (read(go[0], &g, 1) != 1) {}
		close(go[0]);
		long delay = (long) (rng() % (unsigned long) (2 * save_us + 200));
		usleep((useconds_t) delay);
		kill(pid, SIGKILL);
		waitpid(pid, NULL, 0);
		std::string v = harness_verdict(c, path);
		if (v != "old" && v != "new")
			return "try " + std::to_string(t) + ", killed after " + std::to_string(delay) + " us: the file is " + v;
	}

	// the temporary files of the killed saves go at the next save
	if (!c.save_new(path))
		return "the save after the kills failed";
	if (harness_verdict(c, path) != "new")
		return "the save after the kills wrote " + harness_verdict(c, path);
	int left = harness_temp_count(folder.dir);
	if (left != 0)
		return std::to_string(left) + " temporary files are left after the next save";
	return "";
}

//==== File-size limit ====

// The child may write files of half the new file's size at most
static inline std::string save_over_size_limit(save_case_t c)
{
	HarnessFolder folder;
	std::string why = harness_prepare(c, folder.dir);
	if (!why.empty())
		return why;
	std::string path = folder.dir + "/" + harness_long_name(c), err = folder.dir + "/stderr.txt";
	if (!harness_write(path, c.old_bytes))
		return "the old file can't be put in place";
	rlim_t limit = c.new_bytes.size() / 2;
	int code = harness_in_child(err, [&] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit r = {limit, limit};
		if (setrlimit(RLIMIT_FSIZE, &r) != 0)
			return 3;
		return c.save_new(path) ? 1 : 0;
	});
	std::string v = harness_verdict(c, path), said = read_text_file(err);
	if (code != 0)
		return code == 1 ? "the save said it saved; the file is " + v : "the child ended with " + std::to_string(code);
	if (v != "old")
		return "the file is " + v;
	if (said.empty() || said == "(missing)")
		return "the failure said nothing";
	if (harness_temp_count(folder.dir) != 0)
		return "the temporary file is left";
	return "";
}

//==== Full disk ====

// In a child: a private mount namespace with a small tmpfs at dir holding the old
// file, then filled up: no block left, or (no_inodes) no inode left. The verdict
// travels back through a file outside the tmpfs.
static inline std::string save_on_full_disk(save_case_t c, int no_inodes)
{
	HarnessFolder folder;
	std::string why = harness_prepare(c, folder.dir);
	if (!why.empty())
		return why;
	std::string mnt = folder.dir + "/disk", err = folder.dir + "/stderr.txt", verdict = folder.dir + "/verdict.txt";
	if (mkdir(mnt.c_str(), 0755) != 0)
		return "no mount point";
	std::string path = mnt + "/" + harness_long_name(c);
	size_t size_k = (c.old_bytes.size() + 65536) / 1024 + 256;

	int code = harness_in_child(err, [&] {
		if (unshare(CLONE_NEWNS) != 0 || mount(NULL, "/", NULL, MS_REC | MS_PRIVATE, NULL) != 0)
			return 77;
		std::string opts = "size=" + std::to_string(size_k) + "k,nr_inodes=64";
		if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, opts.c_str()) != 0)
			return 77;
		std::string v;
		if (!harness_write(path, c.old_bytes))
			v = "the old file doesn't fit the disk";
		// fill what is left
		for (int i = 0; v.empty(); i++)
		{
			std::string filler = mnt + "/f" + std::to_string(i);
			int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
			if (fd < 0)
				break;	// no inode left
			if (!no_inodes)
			{
				static const char block[4096] = {};
				while (write(fd, block, sizeof block) > 0) {}
				while (write(fd, block, 1) > 0) {}
			}
			close(fd);
			if (!no_inodes)
				break;
		}
		int saved = v.empty() ? c.save_new(path) : 0;
		if (v.empty())
		{
			v = harness_verdict(c, path);
			if (saved)
				v = "the save said it saved; the file is " + v;
			else if (v == "old" && harness_temp_count(mnt) != 0)
				v = "the temporary file is left";
			else if (v == "old")
				v = "";
			else
				v = "the file is " + v;
		}
		harness_write(verdict, v);
		return 0;
	});
	if (code == 77)
		return save_disk_unavailable;
	if (code != 0)
		return "the child ended with " + std::to_string(code);
	std::string v = read_text_file(verdict), said = read_text_file(err);
	if (v == "(missing)")
		return "the child gave no verdict";
	if (v.empty() && (said.empty() || said == "(missing)"))
		return "the failure said nothing";
	return v;
}

// The tests of a table of cases, one way each
static inline void expect_whole_after_kills(const std::vector<save_case_t> &cases, int tries = 20)
{
	for (auto &c : cases)
		EXPECT_EQ(save_killed_midway(c, tries), "") << c.name;
}

static inline void expect_kept_over_size_limit(const std::vector<save_case_t> &cases)
{
	for (auto &c : cases)
		EXPECT_EQ(save_over_size_limit(c), "") << c.name;
}

// Skips (with the reason) where no tmpfs can be mounted
static inline void expect_kept_on_full_disk(const std::vector<save_case_t> &cases)
{
	for (auto &c : cases)
		for (int no_inodes : {0, 1})
		{
			std::string r = save_on_full_disk(c, no_inodes);
			if (r == save_disk_unavailable)
				GTEST_SKIP() << save_disk_unavailable << ": a private mount namespace needs root";
			EXPECT_EQ(r, "") << c.name << (no_inodes ? ", no free inode" : ", no free block");
		}
}

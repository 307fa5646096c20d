/*
 * Checks path string handling, the saved argument list and whole-folder operations. The path tests
 * walk tables of inputs, often with an output buffer prefilled with junk so that a missing clear
 * shows up. Several functions write to the caller's buffer, or allocate a result when given NULL,
 * which the test then frees. The folder test is one long sequence on a single tree, where each
 * step relies on what the earlier ones created or removed.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <unistd.h>
#include <sys/stat.h>
#include "support/fileio/path.h"
#include "support/fileio/dir.h"
#include "support/fileio/process.h"
#include "support/fileio/open.h"
#include "support/fileio/file_management.h"
#include "support/memory/alloc.h"

TEST(Path, FolderAndFileParts)
{
	// A NULL folder marks an expected failure. A trailing separator is skipped first, so "a/b/"
	// gives "a", and the backslash counts as a separator too. "c" and "" give an empty folder,
	// while "abc" gives NULL.
	struct { const char *path, *folder; } cases[] = {
		{"a/b/c.txt", "a/b"}, {"a/b/", "a"}, {"/c", ""}, {"c", ""}, {"abc", NULL}, {"a\\b", "a"}, {"", ""},
	};
	for (auto &c : cases)
	{
		char out[64] = "junk";
		char *r = remove_name_from_path(out, c.path);
		if (c.folder)
		{
			EXPECT_EQ(r, out) << c.path;
			EXPECT_STREQ(out, c.folder) << c.path;
			// Without an output buffer the result is allocated and belongs to the caller.
			char *n = remove_name_from_path(NULL, c.path);
			EXPECT_STREQ(n, c.folder) << c.path;
			free(n);
		}
		else
		{
			EXPECT_EQ(r, nullptr) << c.path;
			EXPECT_STREQ(out, "") << c.path;
		}
	}
	EXPECT_EQ(remove_name_from_path(NULL, NULL), nullptr);

	// Unlike the folder split above, a trailing separator isn't skipped here: "dir/" has an empty
	// name.
	struct { const char *path, *name; } names[] = {{"a/b\\c", "c"}, {"abc", "abc"}, {"/x", "x"}, {"dir/", ""}, {"", ""}};
	for (auto &c : names)
		EXPECT_STREQ(get_filename_from_path(c.path), c.name) << c.path;
	EXPECT_EQ(get_filename_from_path(NULL), nullptr);

	char out[64];
	EXPECT_STREQ(remove_extension_from_path(out, "a/b.tar.gz"), "a/b.tar");
	// On failure the buffer is cleared as well, so the "a/b.tar" from the call before can't be
	// mistaken for a result.
	EXPECT_EQ(remove_extension_from_path(out, "Makefile"), nullptr);
	EXPECT_STREQ(out, "");
}

TEST(Path, Extensions)
{
	// Only a dot in the last path component counts, after either kind of separator, and the result
	// is in lower case. A leading dot counts too, so ".bashrc" gives "bashrc".
	struct { const char *path, *ext; } cases[] = {
		{"Dir/Photo.JPG", "jpg"}, {"a.tar.gz", "gz"}, {"Makefile", ""}, {"dir.v2/readme", ""},
		{"dir.v2\\readme", ""}, {"x.", ""}, {"a/.bashrc", "bashrc"},
		{"a.0123456789012345678901234567890123456789", ""},	// too long for the buffer: none
	};
	for (auto &c : cases)
	{
		// 40 bytes hold 39 characters and the terminator, so the 40-digit extension in the table
		// misses by one.
		char ext[40] = "junk";
		EXPECT_EQ(extract_file_extension(c.path, ext, sizeof ext), ext) << c.path;
		EXPECT_STREQ(ext, c.ext) << c.path;
	}
	char ext[40] = "junk";
	// A one-character path returns NULL, whereas a longer one without an extension returns the
	// buffer holding "". The buffer is emptied in both cases.
	EXPECT_EQ(extract_file_extension("x", ext, sizeof ext), nullptr);
	EXPECT_STREQ(ext, "");
	EXPECT_EQ(extract_file_extension(NULL, ext, sizeof ext), nullptr);
	EXPECT_EQ(extract_file_extension("a.jpg", NULL, 40), nullptr);
	char tiny[4];
	// "jpeg" needs 5 bytes with its terminator. It gives an empty string rather than a cut "jpe",
	// which could pass for another extension; "jpg" fits the 4 bytes exactly.
	EXPECT_STREQ(extract_file_extension("a.jpeg", tiny, sizeof tiny), "");
	EXPECT_STREQ(extract_file_extension("a.jpg", tiny, sizeof tiny), "jpg");

	EXPECT_EQ(is_path_image_file("scan.FTS"), 1);
	EXPECT_EQ(is_path_image_file("clip.webm"), 0);
	EXPECT_EQ(is_path_video_file("clip.webm"), 1);
	EXPECT_EQ(is_path_image_file("png"), 0);
	EXPECT_EQ(is_path_image_file("photos.png/readme"), 0);
}

TEST(Path, Joining)
{
	// A separator is added unless the folder already ends in one. An empty folder still gets it,
	// giving "/b", while a NULL folder is left out altogether, giving "b".
	struct { const char *dir, *name, *joined; } cases[] = {
		{"a/", "b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "/b"}, {"a", NULL, "a"}, {NULL, "b", "b"},
	};
	for (auto &c : cases)
	{
		char out[64];
		EXPECT_STREQ(append_name_to_path(out, c.dir, c.name), c.joined) << (c.dir ? c.dir : "NULL");
		if (c.dir && c.name)
		{
			char *n = append_name_to_path(NULL, c.dir, c.name);
			EXPECT_STREQ(n, c.joined);
			free(n);
		}
	}
	char in_place[64] = "dir";
	// The output and the folder are the same buffer, so the function must not clear or overwrite
	// it before reading the folder.
	EXPECT_STREQ(append_name_to_path(in_place, in_place, "file"), "dir/file");
	char out[8] = "junk";
	EXPECT_STREQ(append_name_to_path(out, NULL, NULL), "");
	EXPECT_EQ(append_name_to_path(NULL, "a", NULL), nullptr);
}

TEST(Path, AppDataFolder)
{
	// Copied into strings because the pointers from getenv may not survive the setenv and unsetenv
	// calls below.
	std::string home = getenv("HOME") ? getenv("HOME") : "";
	std::string xdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
	// Keeps an unset variable apart from one set to an empty string, so that the restore below
	// doesn't create it.
	bool had_xdg = getenv("XDG_DATA_HOME") != NULL;
	char t[] = "/tmp/appdataXXXXXX";
	ASSERT_NE(mkdtemp(t), nullptr);

	unsetenv("XDG_DATA_HOME");
	setenv("HOME", t, 1);
	char *p = make_appdata_path("Prog", "config.txt", 1);
	EXPECT_EQ(std::string(p), std::string(t) + "/.local/share/Prog/config.txt");
	EXPECT_EQ(check_dir_exists((std::string(t) + "/.local/share/Prog").c_str()), 1);
	free(p);

	// Takes precedence over HOME, which is still set to t.
	setenv("XDG_DATA_HOME", (std::string(t) + "/data").c_str(), 1);
	p = make_appdata_path("Prog", NULL, 0);
	EXPECT_EQ(std::string(p), std::string(t) + "/data/Prog");
	free(p);

	setenv("XDG_DATA_HOME", "relative", 1);	// ignored, as it must be absolute
	p = make_appdata_path("Prog", "x", 0);
	EXPECT_EQ(std::string(p), std::string(t) + "/.local/share/Prog/x");
	free(p);

	unsetenv("XDG_DATA_HOME");
	unsetenv("HOME");
	// With neither variable set there is no base folder, and the result is NULL rather than a
	// relative path.
	EXPECT_EQ(make_appdata_path("Prog", "x", 1), nullptr);

	// The environment belongs to the whole process, so leftover changes would reach later tests.
	if (!home.empty()) setenv("HOME", home.c_str(), 1);
	if (had_xdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
	remove_dir(t);
}

TEST(Process, Arguments)
{
	int argc = 0;
	char **argv = get_argv(&argc);	// read from the system before main's are kept
	ASSERT_NE(argv, nullptr);
	ASSERT_GE(argc, 1);
	// glibc keeps argv[0] in this variable, which gives the test something to compare with, as it
	// has no access to main's arguments.
	EXPECT_STREQ(argv[0], program_invocation_name);	// what main was given as argv[0]
	free_2d((void **) argv, argc);

	char *mine[] = {(char *) "prog", (char *) "file.wav"};
	keep_argv(2, mine);
	argv = get_argv(&argc);
	ASSERT_EQ(argc, 2);
	EXPECT_STREQ(argv[1], "file.wav");
	// The strings must be copies: free_2d releases what get_argv returned, and these originals are
	// literals.
	EXPECT_NE(argv[1], mine[1]);
	free_2d((void **) argv, argc);
	// mine is a local array, so the kept arguments are reset before it goes out of scope.
	keep_argv(0, NULL);
	EXPECT_EQ(win_get_system_folder_path(), nullptr);
}

namespace {

// Returns the lines sorted, because folder entries are read in no guaranteed order and exports
// would otherwise compare differently between filesystems. A file that can't be loaded gives an
// empty list.
std::vector<std::string> read_lines(const std::string &path)
{
	std::vector<std::string> v;
	char *d = (char *) load_raw_file(path.c_str(), NULL);
	if (d == NULL)
		return v;
	std::string s = d, line;
	free(d);
	// A line is stored only when its line feed is reached, so text after the last one is left out
	// and an export must end every line to match.
	for (char c : s)
		if (c == '\n') { v.push_back(line); line.clear(); }
		else line += c;
	std::sort(v.begin(), v.end());
	return v;
}

}

// A whole tree is created, listed, exported and removed; a link inside it to an
// outside folder is removed as a link and what it points to stays
TEST(Dir, TreeLifecycle)
{
	char t[] = "/tmp/treeXXXXXX";
	ASSERT_NE(mkdtemp(t), nullptr);
	std::string root = t, top = root + "/top", outside = root + "/outside";

	EXPECT_EQ(create_dir_recursive((top + "/a/b/c").c_str()), 0);
	EXPECT_EQ(create_dir_recursive((top + "/a/b/c").c_str()), 0);	// existing: fine
	EXPECT_EQ(create_dir_recursive(""), -1);
	EXPECT_EQ(create_dir(outside.c_str()), 0);
	save_raw_file((top + "/f1.txt").c_str(), "wb", "1", 1);
	save_raw_file((top + "/a/f2.txt").c_str(), "wb", "2", 1);
	save_raw_file((top + "/a/b/c/f3.txt").c_str(), "wb", "3", 1);
	save_raw_file((outside + "/keep.txt").c_str(), "wb", "k", 1);
	ASSERT_EQ(create_symlink(outside.c_str(), (top + "/a/link").c_str()), 0);
	ASSERT_EQ(create_symlink((outside + "/keep.txt").c_str(), (top + "/filelink").c_str()), 0);

	int dirs = 0, files = 0;
	EXPECT_EQ(dir_count(top.c_str(), &dirs, &files), 4);	// ".", "..", "a" and f1.txt; links not counted
	EXPECT_EQ(dirs, 3);
	EXPECT_EQ(files, 1);
	EXPECT_EQ(dir_count((root + "/none").c_str(), &dirs, &files), -1);

	fs_dir_t d = {};
	// Depth -1 sets no limit: the listing below reaches f3.txt three folders down.
	load_dir_depth(top.c_str(), &d, -1);
	EXPECT_STREQ(d.path, top.c_str());
	// Includes "." and "..", as in dir_count, so a loop over the subfolders has to expect them.
	EXPECT_EQ(d.subdir_count, 3);
	EXPECT_EQ(d.file_count, 1);

	char *listing = sprint_dir_depth_fullarg(&d, 0, NULL, NULL);
	// Each level indents by four spaces, and a folder's subfolders come before its files. The "."
	// and ".." entries and both links don't appear.
	EXPECT_STREQ(listing, "[a]\n    [b]\n        [c]\n            f3.txt\n    f2.txt\nf1.txt\n");
	free(listing);

	std::string flat = root + "/flat.txt";
	EXPECT_EQ(export_whole_dir_flat_to_path(flat.c_str(), &d, 1, 1), 1);
	// With both flags 1, folders get lines of their own and paths start below top.
	EXPECT_EQ(read_lines(flat), (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/f3.txt", "a/f2.txt", "f1.txt"}));
	EXPECT_EQ(export_whole_dir_flat_to_path(flat.c_str(), &d, 0, 0), 1);
	// With both flags 0, only files are listed, under the full path of top without its leading
	// slash, hence substr(1).
	EXPECT_EQ(read_lines(flat), (std::vector<std::string>{top.substr(1) + "/a/b/c/f3.txt", top.substr(1) + "/a/f2.txt", top.substr(1) + "/f1.txt"}));
	EXPECT_EQ(export_subfiles_to_path_fullarg(flat.c_str(), &d, 1), 1);
	// This export covers only the folder's own files and doesn't descend, and its paths keep the
	// leading slash.
	EXPECT_EQ(read_lines(flat), (std::vector<std::string>{top + "/f1.txt"}));
	EXPECT_EQ(export_whole_dir_flat_to_path("/dev/full", &d, 1, 1), 0);

	// Reloading a folder from its own path
	load_dir(d.path, &d);
	// The path passed in belonged to the struct being refilled, so load_dir has to keep it usable
	// until the new contents are in place.
	EXPECT_EQ(d.file_count, 1);
	free_dir(&d);
	EXPECT_EQ(d.path, nullptr);
	EXPECT_EQ(d.subdir, nullptr);

	fs_dir_t none = {};
	load_dir((root + "/none").c_str(), &none);
	// A folder that exists would count at least "." and "..", so a sum of 0 shows that nothing was
	// loaded.
	EXPECT_EQ(none.subdir_count + none.file_count, 0);
	free_dir(&none);

	// remove_dir refuses to follow a link given as the folder itself
	EXPECT_NE(remove_dir((top + "/a/link").c_str()), 0);
	EXPECT_EQ(check_file_is_readable((outside + "/keep.txt").c_str()), 1);

	EXPECT_EQ(remove_every_file((top + "/a/b/c").c_str()), 0);
	// The folder itself stays after its files are removed, leaving just "." and "..".
	EXPECT_EQ(dir_count((top + "/a/b/c").c_str(), &dirs, &files), 2);

	EXPECT_EQ(remove_dir(top.c_str()), 0);
	EXPECT_EQ(check_dir_exists(top.c_str()), 0);
	EXPECT_EQ(check_file_is_readable((outside + "/keep.txt").c_str()), 1);
	// Removing a folder that is already gone is an error, unlike creating one that already exists.
	EXPECT_EQ(remove_dir(top.c_str()), -1);

	// Still holds outside and flat.txt, so this last check also cleans up.
	EXPECT_EQ(remove_dir(root.c_str()), 0);
	EXPECT_EQ(check_dir_exists(root.c_str()), 0);
}

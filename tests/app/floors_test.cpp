// floors_test.cpp: the sources keep the one direction of calls, read from
// their includes: support/ includes nothing of app/, the document and engine
// (app/graphics, app/sound, app/spectral, app/font) include nothing of the
// command language (app/io) or the shell (app/gui), app/io includes nothing
// of the shell, and the document runs no command line itself. Inside the
// document and engine, app/spectral includes nothing of app/sound or
// app/graphics, and app/sound nothing of app/graphics but the image record it
// synthesises from (app/graphics/image_state.h: a type, no call).
//
// The same direction read from the build's own symbols: nm lists what each
// object file of the `app` and `support` libraries defines and what it needs,
// which gives the calls from file to file, and FLOORS below places every file
// in a room on a floor. A call or an #include that goes to a room on a higher
// floor, to a room of the same floor the table doesn't pair with it, or to a
// room the table doesn't name fails, naming the caller's file, the callee's
// file and the symbol; so does a circle between rooms, an object file that no
// row takes, and a row that takes no file. The build folder comes from
// CMake (MIRAVOLANTEX_BINARY_DIR); nm is binutils, found on PATH.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string source_dir()
{
	const char *d = getenv("MIRAVOLANTEX_SOURCE_DIR");
	return d ? d : MIRAVOLANTEX_SOURCE_DIR;
}

std::string read_file(const fs::path &p)
{
	std::ifstream f(p, std::ios::binary);
	std::stringstream s;
	s << f.rdbuf();
	return s.str();
}

// The text without its comments, so a comment naming a function isn't a call
std::string without_comments(const std::string &t)
{
	std::string out;
	for (size_t i = 0; i < t.size(); i++)
	{
		if (t.compare(i, 2, "//") == 0)
			i = t.find('\n', i) == std::string::npos ? t.size() : t.find('\n', i) - 1;
		else if (t.compare(i, 2, "/*") == 0)
		{
			size_t e = t.find("*/", i + 2);
			i = e == std::string::npos ? t.size() : e + 1;
		}
		else
			out += t[i];
	}
	return out;
}

// An #include of one of the folders given ("app/io/", ...), unless it names
// one of the files allowed ("app/graphics/image_state.h", ...)
bool includes_one_of(const std::string &line, const std::vector<std::string> &folders,
	const std::vector<std::string> &allowed = {})
{
	size_t p = line.find_first_not_of(" \t");
	if (p == std::string::npos || line.compare(p, 8, "#include") != 0)
		return false;
	size_t q = line.find('"', p);
	if (q == std::string::npos)
		return false;
	for (auto &a : allowed)
		if (line.compare(q + 1, a.size() + 1, a + '"') == 0)
			return false;
	for (auto &f : folders)
		if (line.compare(q + 1, f.size(), f) == 0)
			return true;
	return false;
}

bool is_name_char(char c)
{
	return isalnum((unsigned char) c) || c == '_';
}

// A call of one of the functions named: the name on its own, then "("
bool calls_one_of(const std::string &line, const std::vector<std::string> &names)
{
	for (auto &n : names)
		for (size_t p = line.find(n); p != std::string::npos; p = line.find(n, p + 1))
		{
			size_t e = p + n.size();
			while (e < line.size() && (line[e] == ' ' || line[e] == '\t'))
				e++;
			if ((p == 0 || !is_name_char(line[p - 1])) && e < line.size() && line[e] == '(')
				return true;
		}
	return false;
}

// Every "file: line" of the sources under folder for which hit is true
template <typename Hit>
std::vector<std::string> matches(const char *folder, Hit hit, bool code_only)
{
	std::vector<std::string> found;
	fs::path root = fs::path(source_dir()) / folder;
	for (auto &e : fs::recursive_directory_iterator(root))
	{
		auto ext = e.path().extension();
		if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c"))
			continue;
		std::string text = read_file(e.path());
		if (code_only)
			text = without_comments(text);
		std::istringstream lines(text);
		std::string line;
		while (std::getline(lines, line))
			if (hit(line))
				found.push_back(fs::relative(e.path(), source_dir()).string() + ": " + line);
	}
	return found;
}

std::string joined(const std::vector<std::string> &v)
{
	std::string s;
	for (auto &l : v)
		s += l + "\n";
	return s;
}

TEST(Floors, NoFloorIncludesOneAboveIt)
{
	const std::vector<std::string> io_gui = { "app/io/", "app/gui/" };
	struct {
		const char *folder;
		std::vector<std::string> forbidden;	// folders it may not include
		std::vector<std::string> allowed;	// files of those it may include all the same
	} cases[] = {
		{ "support", { "app/" }, {} },
		{ "app/graphics", io_gui, {} },
		{ "app/sound", { "app/io/", "app/gui/", "app/graphics/" }, { "app/graphics/image_state.h" } },
		{ "app/spectral", { "app/io/", "app/gui/", "app/sound/", "app/graphics/" }, {} },
		{ "app/font", io_gui, {} },
		{ "app/io", { "app/gui/" }, {} },
	};
	for (auto &c : cases)
	{
		auto found = matches(c.folder, [&](const std::string &l) { return includes_one_of(l, c.forbidden, c.allowed); }, false);
		EXPECT_TRUE(found.empty()) << c.folder << " includes a floor above it:\n" << joined(found);
	}
}

TEST(Floors, TheDocumentRunsNoCommandLine)
{
	const std::vector<std::string> names = { "run_line", "print_cmd_and_run" };
	for (const char *folder : { "app/graphics", "app/sound", "app/spectral", "app/font" })
	{
		auto found = matches(folder, [&](const std::string &l) { return calls_one_of(l, names); }, true);
		EXPECT_TRUE(found.empty()) << folder << " runs or records command lines:\n" << joined(found);
	}
}

// The floors, top to bottom: a room may call and include the rooms of the
// floors below its own. One row per room:
//	"app/io"	the files directly in app/io/ (a folder under it is not
//			taken: a new folder must get its own row)
//	"app/startup"	a root file on its own: app/startup.h and app/startup.cpp
//	"support/*"	everything under support/ not taken by a longer row
// A file belongs to the row that names it most closely (the longest match).
// Rooms of one floor don't call each other unless SAME_FLOOR_CALLS pairs
// them; rather give each room its own floor. Floor numbers go in steps, so
// that a room can be slipped in between.
struct room_row {
	const char *room;
	int floor;	// higher calls lower
};
const room_row FLOORS[] = {
	{ "app/startup",	100 },	// start-up and shutdown pieces main() puts in order
	{ "app/app_init",	90 },	// sets up the document side, makes and frees a document
	{ "app/gui/frame",	89 },	// the frame loop, its drawing, input, keys, the action handlers
	{ "app/gui/dialogs",	88 },	// the dialogs, the file flow, the live output to a file
	{ "app/gui/panel",	87 },	// the panel's layout, the mouse on it, strokes, recorded edits
	{ "app/gui/menus",	86 },	// the menu table, its actions, drawing, the native bar
	{ "app/gui/view",	85 },	// the image display, overlays, scales, the waveform strip
	{ "app/gui",		80 },	// what every room of the shell reads: the key mailbox, the panel's table
	{ "app/io",		70 },	// the command language, files in and out, history
	{ "app/font",		65 },	// the vector and bitmap fonts, drawn on the window's pictures
	{ "app/graphics",	60 },	// the image: layers, painting, compositing
	{ "app/sound",		50 },	// synthesis, playback, the audio device
	{ "app/spectral",	40 },	// analysis and the spectral transforms
	{ "app/fftf",		20 },	// the real FFT on FFTW
	{ "app/shell_seam",	15 },	// the table of calls the document makes into the shell
	{ "support/gui",		13 },	// the GUI toolkit: controls, layouts, windows, the mouse
	{ "support/vector_type",	12 },	// the vector font, text layout and its text-edit record
	{ "support/picture_files",	11 },	// picture readers and writers (PNG, JPEG, TIFF, FITS, ...)
	{ "support/graphics/*",		10 },	// rasters, drawing, the draw queue (its CPU renderer in drawqueue/), the frame buffer
	{ "support/opencl",		9 },	// OpenCL contexts and programs
	{ "support/interpreter",	8 },	// the expression compiler and its execution
	{ "support/geometry",		7 },	// shapes, distances, intersections, fits
	{ "support/approximations",	6 },	// fast and high-precision function approximations
	{ "support/platform",		5 },	// the platform layer (Linux)
	{ "support/fileio",		4 },	// files, folders, paths, preferences, bundles
	{ "support/math",		3 },	// numeric functions, DSP, matrices, random numbers
	{ "support/text",		2 },	// strings, formatting, parsing, Unicode
	{ "support/memory",		1 },	// allocation, buffers, fills
	{ "support/general",		0 },	// value types, threads, clocks, hashing, wrappers
};

// Rooms of one floor that may call (and include) each other, caller first
const std::vector<std::pair<std::string, std::string>> SAME_FLOOR_CALLS = {
};

// The upward uses the house lets through, each with its reason. Each row is
// let through while it still holds and fails once it doesn't, so that it is
// taken out. The symbol is its name without its parameters, "#include" for an
// include of the callee file. A call up a floor has no place here: only a
// record's type, which a room above hands down to be read.
struct allowed_use {
	const char *caller_file, *callee_file, *symbol;
};
const std::vector<allowed_use> ALLOWED_UPWARD = {
	// the document hands the engine its image record to synthesise from (the
	// column copy, its mutexes): the sound state names the type, and the
	// symbols show no call from app/sound into app/graphics
	{ "app/sound/sound_state.h",	"app/graphics/image_state.h",	"#include" },
};

std::string binary_dir()
{
	return MIRAVOLANTEX_BINARY_DIR;
}

// The row a source or header path belongs to ("app/gui/frame/frame_loop.cpp"), or
// NULL when no row takes it
const room_row *room_of(const std::string &path)
{
	fs::path p(path);
	std::string stem = (p.parent_path() / p.stem()).generic_string();
	std::string folder = p.parent_path().generic_string();
	const room_row *best = nullptr;
	size_t best_score = 0;
	for (auto &r : FLOORS)
	{
		std::string name = r.room;
		size_t score = 0;
		if (name.size() > 2 && name.compare(name.size() - 2, 2, "/*") == 0)
		{
			std::string base = name.substr(0, name.size() - 1);	// with its "/"
			if (stem.compare(0, base.size(), base) == 0)
				score = 2 * base.size();
		}
		else if (stem == name || folder == name)
			score = 2 * (name.size() + 1) + 1;	// a folder's own files before a wildcard on it
		if (score > best_score)
			best = &r, best_score = score;
	}
	return best;
}

// The symbol's name without its parameters: "copy_path_bounded(char*, ...)"
// gives "copy_path_bounded"
std::string bare_name(const std::string &symbol)
{
	return symbol.substr(0, symbol.find('('));
}

// What a file of `from` finds in a file of `to` where the table lets it
const char *fault_of(const room_row *from, const room_row *to)
{
	if (!from)
		return "from a file in no room of the table";
	if (!to)
		return "into a file in no room of the table";
	if (from == to || to->floor < from->floor)
		return nullptr;
	if (to->floor > from->floor)
		return "goes up a floor";
	for (auto &p : SAME_FLOOR_CALLS)
		if (p.first == from->room && p.second == to->room)
			return nullptr;
	return "goes across a floor without a SAME_FLOOR_CALLS row";
}

// The sources and headers of the app and support libraries, under the source
// folder ("app/io/history.h")
std::vector<std::string> library_files()
{
	std::vector<std::string> files;
	for (const char *folder : { "app", "support" })
		for (auto &e : fs::recursive_directory_iterator(fs::path(source_dir()) / folder))
		{
			auto ext = e.path().extension();
			std::string file = fs::relative(e.path(), source_dir()).generic_string();
			if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".c")
				&& file != "app/main.cpp")	// the executable's own, in neither library
				files.push_back(file);
		}
	std::sort(files.begin(), files.end());
	return files;
}

// One object file of the build and the source it comes from
struct object_file {
	std::string path;	// in the build folder
	std::string source;	// "app/gui/frame/frame_loop.cpp"
};

// The object files of the app and support libraries whose source is still
// there (an object whose source was moved away stays in the build folder)
std::vector<object_file> library_objects()
{
	std::vector<object_file> objects;
	for (const char *lib : { "app.dir", "support.dir" })
	{
		fs::path root = fs::path(binary_dir()) / "CMakeFiles" / lib;
		if (!fs::is_directory(root))
			continue;
		for (auto &e : fs::recursive_directory_iterator(root))
		{
			if (!e.is_regular_file() || e.path().extension() != ".o")
				continue;
			std::string source = fs::relative(e.path(), root).generic_string();
			source.resize(source.size() - 2);
			if (fs::exists(fs::path(source_dir()) / source))
				objects.push_back({ e.path().string(), source });
		}
	}
	std::sort(objects.begin(), objects.end(), [](auto &a, auto &b) { return a.source < b.source; });
	return objects;
}

std::string shell_quoted(const std::string &s)
{
	std::string q = "'";
	for (char c : s)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

// One symbol line of nm: its type letter and its name, demangled
struct nm_symbol {
	char type;
	std::string name;
};

// nm's symbols of every object (nm -A -C and the options given), in a few
// runs of many files each. Empty, with *error set, when nm didn't run.
std::vector<std::vector<nm_symbol>> nm_symbols(const std::vector<object_file> &objects, const char *options,
	std::string *error)
{
	std::vector<std::vector<nm_symbol>> symbols(objects.size());
	std::map<std::string, size_t> index;
	for (size_t i = 0; i < objects.size(); i++)
		index[objects[i].path] = i;
	const size_t per_run = 64;	// keeps the command line far below the shell's limit
	for (size_t first = 0; first < objects.size(); first += per_run)
	{
		std::string cmd = std::string("nm -A -C ") + options;
		for (size_t i = first; i < objects.size() && i < first + per_run; i++)
			cmd += " " + shell_quoted(objects[i].path);
		FILE *f = popen(cmd.c_str(), "r");
		if (!f)
		{
			*error = "cannot start nm";
			return {};
		}
		std::string line;
		char buf[4096];
		while (fgets(buf, sizeof buf, f))
		{
			line += buf;
			if (line.empty() || line.back() != '\n')
				continue;
			line.pop_back();
			// "build/CMakeFiles/app.dir/app/io/history.cpp.o:0000000000000040 T history_close()"
			// "build/CMakeFiles/app.dir/app/io/history.cpp.o:                 U fclose"
			size_t colon = line.find(".o:");
			auto it = colon == std::string::npos ? index.end() : index.find(line.substr(0, colon + 2));
			std::istringstream fields(colon == std::string::npos ? "" : line.substr(colon + 3));
			std::string field, type;
			fields >> field;
			if (field.size() > 1)	// the value, which an undefined symbol hasn't
				fields >> type;
			else
				type = field;
			std::string name;
			std::getline(fields >> std::ws, name);
			if (it != index.end() && type.size() == 1 && !name.empty())
				symbols[it->second].push_back({ type[0], name });
			line.clear();
		}
		int status = pclose(f);
		if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		{
			*error = WIFEXITED(status) && WEXITSTATUS(status) == 127
				? "nm is not on PATH: install binutils, which the floors test needs"
				: "nm failed on the object files: " + cmd.substr(0, 200) + "...";
			return {};
		}
	}
	return symbols;
}

// A use of a symbol defined in another object file
struct file_call {
	std::string caller, callee;	// the sources
	std::string symbol;
	bool known;			// a row of ALLOWED_UPWARD lets it through
};

std::string describe(const file_call &c)
{
	return c.caller + " -> " + c.callee + ": " + c.symbol;
}

// The build's calls between its object files. A strong global definition
// (text, data, bss, read-only or small data) belongs to one object; weak ones
// (inline functions, template instances) are in many and say nothing.
std::vector<file_call> calls_between_files(const std::vector<object_file> &objects, std::string *error)
{
	auto defined = nm_symbols(objects, "--defined-only", error);
	if (!error->empty())
		return {};
	auto undefined = nm_symbols(objects, "--undefined-only", error);
	if (!error->empty())
		return {};
	std::map<std::string, size_t> definer;
	for (size_t i = 0; i < objects.size(); i++)
		for (auto &s : defined[i])
			if (strchr("TDBRGS", s.type))
				definer.emplace(s.name, i);
	std::vector<file_call> calls;
	for (size_t i = 0; i < objects.size(); i++)
		for (auto &s : undefined[i])
		{
			auto d = definer.find(s.name);
			if (s.type == 'U' && d != definer.end() && d->second != i)
				calls.push_back({ objects[i].source, objects[d->second].source, s.name, false });
		}
	return calls;
}

// Marks the calls (or the includes) a row of ALLOWED_UPWARD lets through, and
// gives the rows of that kind that let nothing through (their fault is mended)
std::vector<std::string> mark_known(std::vector<file_call> &calls, bool includes)
{
	std::vector<std::string> mended;
	for (auto &k : ALLOWED_UPWARD)
	{
		if ((std::string(k.symbol) == "#include") != includes)
			continue;
		bool used = false;
		for (auto &c : calls)
			if (c.caller == k.caller_file && c.callee == k.callee_file && bare_name(c.symbol) == k.symbol)
				c.known = used = true;
		if (!used)
			mended.push_back(std::string(k.caller_file) + " -> " + k.callee_file + ": " + k.symbol);
	}
	return mended;
}

// Every circle between rooms, from the calls given that the allowed uses
// don't let through: the shortest circle through each room that has one,
// with a call for each of its steps
std::vector<std::string> circles(const std::vector<file_call> &calls)
{
	std::map<const room_row *, std::map<const room_row *, const file_call *>> graph;
	for (auto &c : calls)
	{
		const room_row *a = room_of(c.caller), *b = room_of(c.callee);
		if (!c.known && a && b && a != b && !graph[a].count(b))
			graph[a][b] = &c;
	}
	std::vector<std::string> found;
	std::set<std::set<const file_call *>> told;
	for (auto &start : FLOORS)
	{
		// breadth first from the room, until a step comes back to it
		std::map<const room_row *, const file_call *> step_to;	// the call that reached each room
		std::vector<const room_row *> todo = { &start };
		const file_call *back = nullptr;
		for (size_t i = 0; i < todo.size() && !back; i++)
			for (auto &[next, call] : graph[todo[i]])
				if (next == &start)
				{
					back = call;
					break;
				}
				else if (!step_to.count(next))
				{
					step_to[next] = call;
					todo.push_back(next);
				}
		if (!back)
			continue;
		std::vector<const file_call *> steps = { back };
		for (const room_row *r = room_of(back->caller); r != &start; r = room_of(steps.back()->caller))
			steps.push_back(step_to[r]);
		std::reverse(steps.begin(), steps.end());
		if (!told.insert(std::set<const file_call *>(steps.begin(), steps.end())).second)
			continue;
		std::string s = start.room;
		for (auto *c : steps)
			s += std::string(" -> ") + room_of(c->callee)->room;
		for (auto *c : steps)
			s += "\n    " + describe(*c);
		found.push_back(s);
	}
	return found;
}

TEST(Floors, NoCallGoesToAHigherRoom)
{
	std::vector<object_file> objects = library_objects();
	ASSERT_FALSE(objects.empty()) << "no object files of app or support under " << binary_dir() << "/CMakeFiles";
	std::string error;
	std::vector<file_call> calls = calls_between_files(objects, &error);
	ASSERT_TRUE(error.empty()) << error;
	ASSERT_FALSE(calls.empty()) << "nm found no calls between the object files under " << binary_dir();
	std::vector<std::string> mended = mark_known(calls, false);

	std::vector<std::string> unplaced, empty_rows, wrong_way;
	std::set<const room_row *> used;
	for (auto &o : objects)
		if (const room_row *r = room_of(o.source))
			used.insert(r);
		else
			unplaced.push_back(o.source);
	for (auto &f : library_files())	// a room of headers alone has no object
		if (const room_row *r = room_of(f))
			used.insert(r);
	for (auto &r : FLOORS)
		if (!used.count(&r))
			empty_rows.push_back(r.room);
	for (auto &c : calls)
		if (const char *fault = fault_of(room_of(c.caller), room_of(c.callee)); fault && !c.known)
			wrong_way.push_back(describe(c) + "  (" + fault + ")");

	EXPECT_TRUE(unplaced.empty()) << "object files in no room of FLOORS (give their folder a row):\n" << joined(unplaced);
	EXPECT_TRUE(empty_rows.empty()) << "rows of FLOORS that take no file (moved or gone):\n" << joined(empty_rows);
	EXPECT_TRUE(wrong_way.empty()) << "calls that go the wrong way between rooms (caller file -> callee file: symbol):\n"
		<< joined(wrong_way);
	EXPECT_TRUE(mended.empty()) << "rows of ALLOWED_UPWARD whose call is gone (take them out):\n" << joined(mended);
	std::vector<std::string> round = circles(calls);
	EXPECT_TRUE(round.empty()) << "rooms that call round in a circle:\n" << joined(round);
}

// The file a line's #include "..." names, as a path under the source folder,
// or "" when it names none of app/ or support/
std::string included_file(const std::string &line, const std::string &includer)
{
	size_t p = line.find_first_not_of(" \t");
	if (p == std::string::npos || line.compare(p, 8, "#include") != 0)
		return "";
	size_t q = line.find('"', p), e = q == std::string::npos ? q : line.find('"', q + 1);
	if (e == std::string::npos)
		return "";
	std::string name = line.substr(q + 1, e - q - 1);
	fs::path src(source_dir());
	for (fs::path candidate : { fs::path(name), fs::path(includer).parent_path() / name })
		if (fs::exists(src / candidate))
		{
			std::string rel = fs::relative(src / candidate, src).lexically_normal().generic_string();
			if (rel.compare(0, 4, "app/") == 0 || rel.compare(0, 8, "support/") == 0)
				return rel;
		}
	return "";
}

TEST(Floors, NoFileIncludesAHigherRoom)
{
	std::vector<file_call> includes;
	std::vector<std::string> unplaced;
	for (auto &file : library_files())
	{
		if (!room_of(file))
			unplaced.push_back(file);
		std::istringstream lines(read_file(fs::path(source_dir()) / file));
		std::string line;
		while (std::getline(lines, line))
			if (std::string header = included_file(line, file); !header.empty())
				includes.push_back({ file, header, "#include", false });
	}
	ASSERT_FALSE(includes.empty()) << "no includes found under " << source_dir();
	EXPECT_TRUE(unplaced.empty()) << "files in no room of FLOORS (give their folder a row):\n" << joined(unplaced);
	std::vector<std::string> mended = mark_known(includes, true);

	std::vector<std::string> wrong_way;
	for (auto &c : includes)
		if (const char *fault = fault_of(room_of(c.caller), room_of(c.callee)); fault && !c.known)
			wrong_way.push_back(c.caller + " includes " + c.callee + "  (" + fault + ")");
	EXPECT_TRUE(wrong_way.empty()) << "includes that go the wrong way between rooms:\n" << joined(wrong_way);
	EXPECT_TRUE(mended.empty()) << "rows of ALLOWED_UPWARD whose include is gone (take them out):\n" << joined(mended);
	std::vector<std::string> round = circles(includes);
	EXPECT_TRUE(round.empty()) << "rooms that include each other round in a circle:\n" << joined(round);
}

// The shell's code is in its rooms: at the root of app/gui only the key
// mailbox has a source file; the rest there are records every room reads
TEST(Floors, TheShellsRootHoldsNoCodeButTheMailbox)
{
	std::vector<std::string> sources;
	for (auto &e : fs::directory_iterator(fs::path(source_dir()) / "app/gui"))
		if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".c"))
			sources.push_back(e.path().filename().string());
	EXPECT_EQ(sources, std::vector<std::string>{ "key_flags.cpp" });
}

}

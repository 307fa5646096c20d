// floors_test.cpp: the sources keep the one direction of calls, read from
// their includes: support/ includes nothing of app/, the document and engine
// (app/graphics, app/sound, app/spectral, app/font) include nothing of the
// command language (app/io) or the shell (app/gui), app/io includes nothing
// of the shell, and the document runs no command line itself. Inside the
// document and engine, app/spectral includes nothing of app/sound or
// app/graphics, and app/sound nothing of app/graphics but the image record it
// synthesises from (app/graphics/image_state.h: a type, no call).
#include <gtest/gtest.h>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

}

// floors_test.cpp: the sources keep the one direction of calls, read from
// their includes: support/ includes nothing of app/, the document and engine
// (app/graphics, app/sound, app/spectral, app/font) include nothing of the
// command language (app/io) or the shell (app/gui), app/io includes nothing
// of the shell, and the document runs no command line itself.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <regex>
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
	static const std::regex comment(R"(//[^\n]*|/\*[\s\S]*?\*/)");
	return std::regex_replace(t, comment, "");
}

// Every "file: line" of the sources under folder whose code matches what
std::vector<std::string> matches(const char *folder, const std::regex &what, bool code_only)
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
			if (std::regex_search(line, what))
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
	struct {
		const char *folder;
		const char *forbidden;	// includes this folder may not have
	} cases[] = {
		{ "support", R"(#include\s+"app/)" },
		{ "app/graphics", R"(#include\s+"app/(io|gui)/)" },
		{ "app/sound", R"(#include\s+"app/(io|gui)/)" },
		{ "app/spectral", R"(#include\s+"app/(io|gui)/)" },
		{ "app/font", R"(#include\s+"app/(io|gui)/)" },
		{ "app/io", R"(#include\s+"app/gui/)" },
	};
	for (auto &c : cases)
	{
		auto found = matches(c.folder, std::regex(c.forbidden), false);
		EXPECT_TRUE(found.empty()) << c.folder << " includes a floor above it:\n" << joined(found);
	}
}

TEST(Floors, TheDocumentRunsNoCommandLine)
{
	const std::regex call(R"(\b(run_line|print_cmd_and_run)\s*\()");
	for (const char *folder : { "app/graphics", "app/sound", "app/spectral", "app/font" })
	{
		auto found = matches(folder, call, true);
		EXPECT_TRUE(found.empty()) << folder << " runs or records command lines:\n" << joined(found);
	}
}

}

// opencl_test_env.h: what the OpenCL tests share. Each test binary runs twice
// under CTest: on the machine's OpenCL driver (PoCL's CPU device in CI), and
// with MIRAVOLANTEX_NO_OPENCL set and OCL_ICD_VENDORS naming an empty folder,
// where the loader finds no platform and every caller must take its CPU path.
// The program cache goes to a temporary data folder, not the user's.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

inline bool opencl_expected_missing() { return getenv("MIRAVOLANTEX_NO_OPENCL") != NULL; }

// A fresh XDG_DATA_HOME for this process, made on first use
inline const std::string &opencl_test_data_home()
{
	static std::string dir;
	if (dir.empty())
	{
		char tmpl[] = "/tmp/miravolantex-cl-XXXXXX";
		const char *d = mkdtemp(tmpl);
		dir = d ? d : "/tmp";
		setenv("XDG_DATA_HOME", dir.c_str(), 1);
		if (d)
			atexit([] { std::error_code ec; std::filesystem::remove_all(opencl_test_data_home(), ec); });
	}
	return dir;
}

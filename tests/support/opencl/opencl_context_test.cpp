// OpenCL contexts, the error names and the program cache on disk.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "support/opencl/opencl_context.h"
#include "support/fileio/open.h"
#include "opencl_test_env.h"

// Checks the OpenCL support code from error-name lookup up to kernels built through the cache on
// disk. Tests that need a device branch or skip on opencl_expected_missing(), so the same binary
// passes with and without a driver, while the error-name and header tests need no context and run
// either way. The ProgramCache fixture redirects the data folder before it opens a context, and
// its test then tells a cache load from a rebuild by the file's inode and bytes.
TEST(OpenclContext, ErrorNames)
{
	// Some codes sit one step past a named one, such as -71 after -70 and 4105 after 4104, so a
	// lookup bound that is off by one fails here.
	struct { int code; const char *name; } cases[] = {
		{0, "CL_SUCCESS"}, {-1, "CL_DEVICE_NOT_FOUND"}, {-12, "CL_MAP_FAILURE"}, {-13, "CL_MISALIGNED_SUB"},
		{-15, "CL_COMPILE_PROGRAM"}, {-19, "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"}, {-25, "Unknown OpenCL error"},
		{-30, "CL_INVALID_VALUE"}, {-59, "CL_INVALID_OPERATION"}, {-70, "CL_INVALID_DEVICE_QUEUE"},
		{-71, "Unknown OpenCL error"}, {-1001, "CL_PLATFORM_NOT_FOUND_KHR"}, {-1013, "CL_D3D9_RESOURCE_NOT_ACQUIRED_NV/INTEL"},
		{-1014, "Unknown OpenCL error"}, {-1024, "clew initialisation failed"}, {-1101, "CL_VA_API_MEDIA_SURFACE_NOT_ACQUIRED_INTEL"},
		{4096, "CLFFT_BUGCHECK"}, {4100, "CLFFT_FILE_CREATE_FAILURE"}, {4104, "CLFFT_DEVICE_MISMATCH"}, {4105, "Unknown OpenCL error"},
		{-9999, "NVidia clEnqueueNDRangeKernel Illegal read or write to a buffer"},
	};
	for (auto &c : cases)
		EXPECT_STREQ(get_cl_error_string(c.code), c.name) << c.code;
}

TEST(OpenclContext, OpensWhereADriverIsAndSaysWhyNotElsewhere)
{
	clctx_t c = {};
	int err = init_cl_context(&c, 0);
	if (opencl_expected_missing())
	{
		// -1001 is CL_PLATFORM_NOT_FOUND_KHR in the table above.
		EXPECT_EQ(err, -1001);
		EXPECT_EQ(c.context, nullptr);
		EXPECT_EQ(check_opencl(), 0);
		EXPECT_EQ(check_opencl(), 0) << "the answer is remembered";
		return;
	}
	ASSERT_EQ(err, 0);
	EXPECT_NE(c.context, nullptr);
	EXPECT_NE(c.command_queue, nullptr);
	EXPECT_EQ(check_opencl(), 1);
	deinit_clctx(&c, 1);
	EXPECT_EQ(c.context, nullptr);
}

// The header guards the driver against cut and damaged files
TEST(OpenclContext, CacheFileHeader)
{
	// sizeof counts the closing NUL, so the payload is 17 bytes and the wrapped file 24 + 17 = 41.
	const char payload[] = "a program binary";
	size_t size = 0, len = 0;
	uint8 *f = cl_cache_file_wrap(payload, sizeof(payload), &size);
	ASSERT_EQ(size, 24 + sizeof(payload));
	const uint8 *p = cl_cache_file_check(f, size, &len);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(len, sizeof(payload));
	EXPECT_EQ(memcmp(p, payload, len), 0);

	// A flip of -1 leaves the bytes alone and only the size differs. Offsets 0 and 9 fall in the
	// 24-byte header, and offset 30 is payload byte 6.
	struct { const char *name; size_t size; int flip; } bad[] = {
		{"truncated", size - 3, -1}, {"header only", 24, -1}, {"shorter than a header", 10, -1},
		{"payload byte changed", size, 30}, {"magic changed", size, 0}, {"length changed", size, 9},
	};
	for (auto &b : bad)
	{
		std::vector<uint8> copy(f, f + size);
		if (b.flip >= 0)
			copy[b.flip] ^= 0x20;
		// The copy keeps all 41 bytes even where b.size is smaller, so the refusal has to come
		// from the size passed in.
		EXPECT_EQ(cl_cache_file_check(copy.data(), b.size, &len), nullptr) << b.name;
	}
	free(f);
}

struct ProgramCache : ::testing::Test
{
	clctx_t c = {};
	void SetUp() override
	{
		opencl_test_data_home();
		if (opencl_expected_missing())
			GTEST_SKIP() << "no OpenCL device";
		ASSERT_EQ(init_cl_context(&c, 0), 0);
	}
	// GoogleTest calls this even after SetUp skips, and deinit_clctx then gets the zero-filled c.
	void TearDown() override { deinit_clctx(&c, 1); }

	// Builds source through the cache; the file's inode afterwards (0 when absent)
	ino_t build(const char *source, const std::string &path)
	{
		cl_program p = NULL;
		// EXPECT rather than ASSERT, which can't be used in a function that returns a value; hence
		// the null checks before the releases.
		EXPECT_EQ(build_cl_program_filecache(&c, &p, source), 0);
		cl_kernel k = NULL;
		EXPECT_EQ(create_cl_kernel(&c, p, &k, "fill"), 0) << "the program is usable";
		if (k)
			clReleaseKernel(k);
		if (p)
			clReleaseProgram(p);
		struct stat st;
		return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
	}
	static std::string file_bytes(const std::string &path)
	{
		size_t size = 0;
		char *d = (char *) load_raw_file(path.c_str(), &size);
		// A file that can't be loaded gives an empty string, the same as an empty file.
		std::string s(d ? d : "", d ? size : 0);
		free(d);
		return s;
	}
};

TEST_F(ProgramCache, HitChangedSourceAndDamagedFiles)
{
	const char *src = "kernel void fill(global int *a) { a[get_global_id(0)] = 7; }\n";
	const char *src2 = "kernel void fill(global int *a) { a[get_global_id(0)] = 8; }\n";
	char *path_c = make_cl_filecache_path(&c, src, cl_build_options);
	char *path2_c = make_cl_filecache_path(&c, src2, cl_build_options);
	ASSERT_NE(path_c, nullptr);
	std::string path = path_c, path2 = path2_c;
	free(path_c);
	free(path2_c);
	EXPECT_NE(path, path2) << "one character of source selects another file";
	EXPECT_NE(path.find("OpenCL cached program "), std::string::npos);
	// Clears any leftovers, so the first build below can't be a cache hit.
	remove(path.c_str());
	remove(path2.c_str());

	ino_t first = build(src, path);
	ASSERT_NE(first, 0u) << "a build from source is saved";
	std::string whole = file_bytes(path);
	EXPECT_EQ(build(src, path), first) << "the second build loads the file and leaves it";
	build(src2, path2);
	EXPECT_NE(file_bytes(path).size(), 0u) << "the other source's file leaves this one";

	// A keep of 0 means the full length, and a flip of -1 changes no byte.
	struct { const char *name; size_t keep; int flip; } damage[] = {
		{"truncated", 100, -1}, {"payload changed", 0, 200}, {"not a cache file", 5, -1},
	};
	for (auto &d : damage)
	{
		std::string bytes = whole;
		if (d.keep)
			bytes.resize(d.keep);
		if (d.flip >= 0 && (size_t) d.flip < bytes.size())
			bytes[d.flip] ^= 1;
		ASSERT_EQ(save_raw_file(path.c_str(), "wb", bytes.data(), bytes.size()), 1);
		build(src, path);
		// Comparing with the first file relies on the driver giving identical binaries for
		// identical source.
		EXPECT_EQ(file_bytes(path), whole) << d.name << ": rebuilt and written whole";
	}
}

// zero_cl_mem zeroes exactly [0, size): whole words and the bytes after them,
// and nothing beyond
TEST(OpenclContext, ZeroClMemZeroesEveryByteOfTheSize)
{
	if (opencl_expected_missing())
		GTEST_SKIP() << "no OpenCL device";
	clctx_t c = {};
	ASSERT_EQ(init_cl_context(&c, 0), 0);
	// In 4-byte words, 10 is two words and 2 bytes, 8 is words alone, 3 and 1 are loose bytes
	// alone, and 17 is four words and 1 byte. All stay below the buffer's 20 bytes, so an overrun
	// has somewhere to show.
	const size_t sizes[] = {10, 8, 3, 1, 17};
	for (size_t size : sizes)
	{
		std::vector<uint8> bytes(20, 0xFF);
		int err = 0;
		cl_mem buf = clCreateBuffer(c.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes.size(), bytes.data(), &err);
		ASSERT_EQ(err, 0);
		EXPECT_EQ(zero_cl_mem(&c, buf, size), 0) << size;
		// CL_TRUE waits for the copy to finish; otherwise the loop could compare the 0xFF fill
		// still in the vector.
		ASSERT_EQ(clEnqueueReadBuffer(c.command_queue, buf, CL_TRUE, 0, bytes.size(), bytes.data(), 0, NULL, NULL), 0);
		for (size_t i = 0; i < bytes.size(); i++)
			EXPECT_EQ(bytes[i], i < size ? 0 : 0xFF) << "size " << size << ", byte " << i;
		clReleaseMemObject(buf);
	}
	deinit_clctx(&c, 1);
}

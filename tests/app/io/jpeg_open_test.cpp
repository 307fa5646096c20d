// "Open" and "Import" of JPEG files: the loader behind both reads them through
// libjpeg, so a file that faulted stb_image's JPEG decoder is refused with a
// message and a valid one, even under another extension, comes in whole.
#include "app/io/file_loading.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "support/fileio/open.h"

static std::string fixture(const char *name)
{
	return std::string(MIRAVOLANTEX_SOURCE_DIR) + "/tests/support/picture_files/pictures/" + name;
}

// A copy of a fixture under another name, so that the extension can differ
static std::string copy_as(const char *name, const char *as)
{
	std::string path = std::string(testing::TempDir()) + "/jo_" + std::to_string(getpid()) + "_" + as;
	size_t size = 0;
	void *d = load_raw_file(fixture(name).c_str(), &size);
	FILE *f = fopen(path.c_str(), "wb");
	if (d && f)
		fwrite(d, 1, size, f);
	if (f)
		fclose(f);
	free(d);
	return path;
}

TEST(JpegOpen, OpenAndImportOfJpegFiles)
{
	struct { const char *file, *as; int w, h; } cases[] = {
		{"bad_dht_counts.jpg", "bad.jpg", 0, 0},
		{"bad_dht_counts.jpg", "bad.png", 0, 0},
		{"rgb_420.jpg", "good.jpg", 16, 16},
		{"rgb_420.jpg", "good.png", 16, 16},
	};
	for (auto &c : cases)
		for (int import = 0; import <= 1; import++)
		{
			std::string path = copy_as(c.file, c.as), what = std::string(c.as) + (import ? " imported" : " opened");
			load_request_t *req = new load_request_t();
			snprintf(req->path, sizeof req->path, "%s", path.c_str());
			req->import = import;
			testing::internal::CaptureStderr();
			int ret = load_file_isolated_thread(req);
			std::string err = testing::internal::GetCapturedStderr();
			EXPECT_EQ(ret, 0) << what;
			EXPECT_EQ(req->done.load(), 1) << what;
			EXPECT_EQ(req->size.x, c.w) << what << ": " << err;
			EXPECT_EQ(req->size.y, c.h) << what;
			if (c.w)
			{
				ASSERT_NE(req->image, nullptr) << what;
				EXPECT_GT(req->image[8][8], 0.f) << what;
				EXPECT_EQ(req->rgba != nullptr, import == 0) << what;	// an opened picture keeps its colours
			}
			else
			{
				EXPECT_EQ(req->image, nullptr) << what;
				EXPECT_NE(err.find("Bogus Huffman table definition"), std::string::npos) << what << ": " << err;
			}
			load_request_clear(req);
			delete req;
			remove(path.c_str());
		}
}

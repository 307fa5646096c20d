// libFuzzer target of the TIFF, FITS and JPEG readers: any bytes must read
// without a fault, a hang or an unbounded allocation. Built with
// -DMIRAVOLANTEX_FUZZ=ON (target fuzz_pictures); run by scripts/fuzz.sh, whose
// seeds are the pictures of tests/support/fileio/pictures/.
#include <cstdlib>
#include "support/fileio/tiff.h"
#include "support/fileio/fits.h"
#include "support/fileio/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	xyi_t dim;
	int ch = 0;
	free(load_tiff_mem(data, size, &dim, &ch));
	ch = 0;
	free(load_fts_mem(data, size, &dim, &ch));
	free(load_jpeg_mem(data, size, &dim));
	return 0;
}

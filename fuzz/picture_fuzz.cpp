// libFuzzer target of the TIFF, FITS, PNM and JPEG readers, the checks and
// rewrites of the files stb_image is handed (BMP, GIF, PSD...), the mipmap
// file reader and the compressed texture decoder: any bytes must read
// without a fault, a hang or an unbounded allocation. Built with
// -DMIRAVOLANTEX_FUZZ=ON (target fuzz_pictures); run by scripts/fuzz.sh, whose
// seeds are the mipmap files of fuzz/corpus/pictures/ and the pictures of
// tests/support/picture_files/pictures/.
#include <cstdlib>
#include "support/picture_files/tiff.h"
#include "support/picture_files/fits.h"
#include "support/picture_files/jpeg.h"
#include "support/picture_files/pnm.h"
#include "support/picture_files/stb_input.h"
#include "support/graphics/mipmap_file.h"
#include "support/graphics/texture_compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	xyi_t dim;
	int ch = 0;
	free(load_tiff_mem(data, size, &dim, &ch));
	ch = 0;
	free(load_fts_mem(data, size, &dim, &ch));
	free(load_jpeg_mem(data, size, &dim));
	free(load_pnm_mem(data, size, &dim));
	buffer_t fixed = {};
	stb_input_check(stb_format_of(data, size), data, size, &fixed);
	free_buf(&fixed);

	FILE *f = size ? fmemopen((void *) data, size, "rb") : NULL;
	if (f)
	{
		mipmap_t m = fread_mipmap(f);
		free_mipmap(&m);
		fclose(f);
	}

	// The bytes as a compressed texture of a size taken from its first two bytes
	raster_t t = make_raster_empty();
	t.dim = xyi(size ? data[0] % 64 + 1 : 1, size > 1 ? data[1] % 64 + 1 : 1);
	t.buf = (uint8 *) data;
	t.buf_size = size;
	t.buf_fmt = BUF_FMT_COMPRESSED;
	raster_t d = compressed_texture_to_frgb(t);
	free_raster(&d);
	return 0;
}

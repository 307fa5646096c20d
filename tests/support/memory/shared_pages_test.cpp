// Blocks whose views share pages until written: a view shows the contents at
// the seal, and no write to the block or to a view reaches another.
#include <gtest/gtest.h>
#include <cstring>
#include <unistd.h>
#include "support/memory/alloc.h"
#include "support/memory/shared_pages.h"

namespace {

const size_t PAGE_FLOATS = 4096 / sizeof(float);

TEST(SharedPages, ViewsKeepTheSealedContents)
{
	const size_t n = 5 * PAGE_FLOATS + 3;	// not a whole number of pages
	float *a = (float *) shared_pages_alloc(n * sizeof(float));
	ASSERT_NE(a, nullptr);
	for (size_t i = 0; i < n; i++)
		ASSERT_EQ(a[i], 0.f);
	EXPECT_EQ(shared_pages_view(a), nullptr);	// not sealed yet
	for (size_t i = 0; i < n; i++)
		a[i] = (float) i;
	shared_pages_seal(a);
	shared_pages_seal(a);	// a second seal changes nothing
	for (size_t i = 0; i < n; i++)
		ASSERT_EQ(a[i], (float) i);

	float *b = (float *) shared_pages_view(a);
	float *c = (float *) shared_pages_view(a);
	ASSERT_NE(b, nullptr);
	ASSERT_NE(c, nullptr);
	EXPECT_NE(b, a);
	EXPECT_EQ(memcmp(a, b, n * sizeof(float)), 0);

	a[PAGE_FLOATS] = -1.f;		// the block writes a page
	b[2 * PAGE_FLOATS] = -2.f;	// a view another
	b[n - 1] = -3.f;		// and the last, partial page
	EXPECT_EQ(b[PAGE_FLOATS], (float) PAGE_FLOATS);
	EXPECT_EQ(c[PAGE_FLOATS], (float) PAGE_FLOATS);
	EXPECT_EQ(a[2 * PAGE_FLOATS], (float) (2 * PAGE_FLOATS));
	EXPECT_EQ(c[2 * PAGE_FLOATS], (float) (2 * PAGE_FLOATS));
	EXPECT_EQ(c[n - 1], (float) (n - 1));
	// a view of a view is the sealed contents too, not the view's writes
	float *d = (float *) shared_pages_view(b);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d[2 * PAGE_FLOATS], (float) (2 * PAGE_FLOATS));

	// the block gone, the views still read
	EXPECT_EQ(shared_pages_free(a), 1);
	EXPECT_EQ(c[n - 1], (float) (n - 1));
	EXPECT_GE(shared_pages_file_bytes(c), n * sizeof(float));
	for (float *p : {b, c, d})
		EXPECT_EQ(shared_pages_free(p), 1);
}

// Blocks of several megabytes, whose pages the seal lets go of on several
// threads before it remaps them: the block and its view still read every
// value written before the seal, and the block's writes after it, one in
// each 2 MiB, stay its own
TEST(SharedPages, LargeBlocksKeepTheirContentsAtTheSeal)
{
	const size_t MIB_FLOATS = (1 << 20) / sizeof(float);
	struct { const char *name; size_t n; } cases[] = {
		{"9 MiB and a partial page", 9 * MIB_FLOATS + 3},
		{"4 MiB", 4 * MIB_FLOATS},
		{"2 MiB and a page", 2 * MIB_FLOATS + PAGE_FLOATS},
	};
	for (auto &c : cases)
	{
		float *a = (float *) shared_pages_alloc(c.n * sizeof(float));
		ASSERT_NE(a, nullptr) << c.name;
		for (size_t i = 0; i < c.n; i++)
			a[i] = (float) (i % 100003);
		shared_pages_seal(a);
		float *v = (float *) shared_pages_view(a);
		ASSERT_NE(v, nullptr) << c.name;
		size_t wrong = 0;
		for (size_t i = 0; i < c.n; i++)
			wrong += a[i] != (float) (i % 100003) || v[i] != a[i];
		EXPECT_EQ(wrong, 0u) << c.name;
		for (size_t i = 7; i < c.n; i += 2 * MIB_FLOATS / 4)
			a[i] = -1.f;
		for (size_t i = 7; i < c.n; i += 2 * MIB_FLOATS / 4)
			ASSERT_EQ(v[i], (float) (i % 100003)) << c.name << " at " << i;
		EXPECT_EQ(shared_pages_free(v), 1) << c.name;
		EXPECT_EQ(shared_pages_free(a), 1) << c.name;
	}
}

TEST(SharedPages, OtherPointersAreNotBlocks)
{
	int on_stack = 0;
	void *heap = malloc(64);
	for (void *p : {(void *) &on_stack, heap, (void *) NULL})
	{
		EXPECT_EQ(shared_pages_is_block(p), 0);
		EXPECT_EQ(shared_pages_free(p), 0);
		EXPECT_EQ(shared_pages_view(p), nullptr);
		EXPECT_EQ(shared_pages_file_bytes(p), 0u);
		shared_pages_seal(p);
	}
	free(heap);
	EXPECT_EQ(shared_pages_alloc(0), nullptr);
}

// An anonymous block turned into a view in place, and the pages a block or
// view copied on writing told from those it still shares
TEST(SharedPages, RemappedBlocksAndUnwrittenPages)
{
	const size_t n = 3 * PAGE_FLOATS;
	float *a = (float *) shared_pages_alloc(n * sizeof(float));
	float *c = (float *) shared_pages_alloc_anonymous(n * sizeof(float));
	float *small = (float *) shared_pages_alloc_anonymous(PAGE_FLOATS * sizeof(float));
	ASSERT_NE(a, nullptr);
	ASSERT_NE(c, nullptr);
	ASSERT_NE(small, nullptr);
	for (size_t i = 0; i < n; i++)
		ASSERT_EQ(c[i], 0.f);
	for (size_t i = 0; i < n; i++)
		a[i] = c[i] = (float) (i + 1);	// c touched: its pages are its own
	EXPECT_EQ(shared_pages_unwritten(a), 0);	// not sealed
	EXPECT_EQ(shared_pages_remap_view(c, a), 0);	// nor viewable
	EXPECT_EQ(shared_pages_view(c), nullptr);	// an anonymous block gives no view
	shared_pages_seal(a);
	EXPECT_EQ(shared_pages_unwritten(a), 1);
	EXPECT_EQ(shared_pages_remap_view(small, a), 0);	// another size
	EXPECT_EQ(shared_pages_remap_view(a, a), 0);

	c[5] = -1.f;
	ASSERT_EQ(shared_pages_remap_view(c, a), 1);
	EXPECT_EQ(c[5], 6.f);	// the sealed contents, at the same address
	EXPECT_EQ(shared_pages_unwritten(c), 1);
	float v = c[2 * PAGE_FLOATS];	// reading copies nothing
	EXPECT_EQ(v, (float) (2 * PAGE_FLOATS + 1));
	EXPECT_EQ(shared_pages_unwritten(c), 1);
	c[2 * PAGE_FLOATS] = 0.f;
	EXPECT_EQ(shared_pages_unwritten(c), 0);
	EXPECT_EQ(shared_pages_unwritten(a), 1);
	EXPECT_EQ(a[2 * PAGE_FLOATS], v);
	a[0] = 9.f;
	EXPECT_EQ(shared_pages_unwritten(a), 0);
	EXPECT_EQ(c[0], 1.f);
	for (float *p : {a, c, small})
		EXPECT_EQ(shared_pages_free(p), 1);
}

// A view (or a sealed block) about to be written whole made zeros of its own
// memory again: the others sharing its file keep the sealed contents, and a
// block still writing its file, or any other pointer, is refused
TEST(SharedPages, ViewsMadeZerosOfTheirOwn)
{
	const size_t n = 3 * PAGE_FLOATS + 1;
	float *a = (float *) shared_pages_alloc(n * sizeof(float));
	float *c = (float *) shared_pages_alloc_anonymous(n * sizeof(float));
	ASSERT_NE(a, nullptr);
	ASSERT_NE(c, nullptr);
	for (size_t i = 0; i < n; i++)
		a[i] = c[i] = (float) (i + 1);
	int on_stack = 0;
	EXPECT_EQ(shared_pages_remap_anonymous(a), 0);	// still the file's writer
	EXPECT_EQ(shared_pages_remap_anonymous(&on_stack), 0);
	EXPECT_EQ(shared_pages_is_sealed(a), 0);
	EXPECT_EQ(a[n - 1], (float) n);
	shared_pages_seal(a);
	float *b = (float *) shared_pages_view(a);
	ASSERT_NE(b, nullptr);
	ASSERT_EQ(shared_pages_remap_view(c, a), 1);
	b[PAGE_FLOATS] = -1.f;	// one page copied, the others shared
	struct {
		float *p;
		int sealed;	// before
	} cases[] = {{b, 1}, {c, 1}, {a, 1}};
	float *readers[] = {a, b, c};
	for (auto &k : cases)
	{
		EXPECT_EQ(shared_pages_is_sealed(k.p), k.sealed);
		ASSERT_EQ(shared_pages_remap_anonymous(k.p), 1);
		EXPECT_EQ(shared_pages_is_sealed(k.p), 0);
		EXPECT_EQ(shared_pages_view(k.p), nullptr);
		for (size_t i = 0; i < n; i++)
			ASSERT_EQ(k.p[i], 0.f) << i;
		// the others still read the file, until their own turn
		for (float *r : readers)
		{
			if (shared_pages_is_sealed(r))
			{
				EXPECT_EQ(r[n - 1], (float) n);
			}
		}
		k.p[0] = 2.f;	// writable memory
	}
	// an anonymous block can be a view again
	float *d = (float *) shared_pages_alloc(n * sizeof(float));
	ASSERT_NE(d, nullptr);
	d[3] = 4.f;
	shared_pages_seal(d);
	ASSERT_EQ(shared_pages_remap_view(c, d), 1);
	EXPECT_EQ(c[3], 4.f);
	for (float *p : {a, b, c, d})
		EXPECT_EQ(shared_pages_free(p), 1);
}

// A sealed block or a view about to be written whole made a memory file of
// its own again: zeros at the same address, the others keeping the old file's
// contents, and once written and sealed it gives views of what it holds now
TEST(SharedPages, SealedBlocksMadeFilesOfTheirOwn)
{
	const size_t n = 3 * PAGE_FLOATS + 1;
	float *a = (float *) shared_pages_alloc(n * sizeof(float));
	float *anon = (float *) shared_pages_alloc_anonymous(n * sizeof(float));
	ASSERT_NE(a, nullptr);
	ASSERT_NE(anon, nullptr);
	for (size_t i = 0; i < n; i++)
		a[i] = (float) (i + 1);
	int on_stack = 0;
	for (void *p : {(void *) a, (void *) anon, (void *) &on_stack, (void *) NULL})
		EXPECT_EQ(shared_pages_remap_file(p), 0);	// no sealed file under it
	EXPECT_EQ(a[n - 1], (float) n);
	shared_pages_seal(a);
	float *b = (float *) shared_pages_view(a);
	ASSERT_NE(b, nullptr);
	a[PAGE_FLOATS] = -1.f;	// a page of its own already
	for (float *p : {a, b})
	{
		ASSERT_EQ(shared_pages_remap_file(p), 1);
		EXPECT_EQ(shared_pages_is_sealed(p), 0);
		EXPECT_EQ(shared_pages_view(p), nullptr);	// unsealed
		for (size_t i = 0; i < n; i++)
			ASSERT_EQ(p[i], 0.f) << i;
	}
	for (size_t i = 0; i < n; i++)
		a[i] = -(float) i;
	EXPECT_EQ(b[n - 1], 0.f);	// b's file is another
	shared_pages_seal(a);
	EXPECT_EQ(shared_pages_unwritten(a), 1);
	float *c = (float *) shared_pages_view(a);
	ASSERT_NE(c, nullptr);
	for (size_t i = 0; i < n; i++)
		ASSERT_EQ(c[i], -(float) i) << i;
	for (float *p : {a, b, c, anon})
		EXPECT_EQ(shared_pages_free(p), 1);
}

// The 2D forms: a shared array and its views are freed by free_2d like any
// contiguous array; the view of an ordinary array is a copy of it
TEST(SharedPages, TwoDimensionalArrays)
{
	float **a = calloc_2d_contig_shared_t(float, 3, 1000);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a[1], a[0] + 1000);
	a[2][999] = 5.f;
	seal_2d_contig((void **) a);
	float **v = (float **) view_2d_contig((void **) a, 3, 1000, sizeof(float));
	ASSERT_NE(v, nullptr);
	EXPECT_TRUE(shared_pages_is_block(v[0]));
	EXPECT_EQ(v[2][999], 5.f);
	EXPECT_EQ(v[1], v[0] + 1000);
	v[2][999] = 6.f;
	EXPECT_EQ(a[2][999], 5.f);
	ASSERT_EQ(fresh_2d_contig_shared((void **) v), 1);
	EXPECT_EQ(v[2][999], 0.f);
	EXPECT_EQ(a[2][999], 5.f);
	float *blocks[] = {a[0], v[0]};
	free_2d((void **) a, 1);
	free_2d((void **) v, 1);
	for (float *b : blocks)
		EXPECT_EQ(shared_pages_is_block(b), 0);

	float **plain = calloc_2d_contig_t(float, 2, 3);
	ASSERT_NE(plain, nullptr);
	plain[1][2] = 4.f;
	seal_2d_contig((void **) plain);	// nothing for an ordinary array
	float **copy = (float **) view_2d_contig((void **) plain, 2, 3, sizeof(float));
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy[0], plain[0]);
	EXPECT_EQ(copy[1][2], 4.f);
	EXPECT_EQ(fresh_2d_contig_shared((void **) plain), 0);	// nor a file to make its own
	EXPECT_EQ(plain[1][2], 4.f);
	free_2d((void **) plain, 1);
	free_2d((void **) copy, 1);
}

}	// namespace

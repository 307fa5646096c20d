// The test tree links against both libraries; this keeps the app test
// executable present until the document code has tests of its own.
#include <gtest/gtest.h>

TEST(Build, LinksBothLibraries)
{
	SUCCEED();
}

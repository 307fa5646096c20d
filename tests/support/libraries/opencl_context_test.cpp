#include <gtest/gtest.h>
#include <cstring>
#include "support/libraries/opencl_context.h"

// Without an OpenCL loader no context opens, and callers are told so in
// the words OpenCL itself uses
TEST(OpenclContext, NoContextOpensAndTheReasonIsNamed)
{
	clctx_t ctx = {1};
	int err = init_cl_context(&ctx, 0);
	EXPECT_EQ(err, CL_PLATFORM_NOT_FOUND_KHR_CODE);
	EXPECT_EQ(ctx.opened, 0);
	EXPECT_EQ(check_opencl(), 0);
	EXPECT_STREQ(get_cl_error_string(err), "CL_PLATFORM_NOT_FOUND_KHR");
	EXPECT_STREQ(get_cl_error_string(0), "CL_SUCCESS");
	EXPECT_STREQ(get_cl_error_string(-12345), "CL_UNKNOWN_ERROR");
}

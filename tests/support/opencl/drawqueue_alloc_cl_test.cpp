// A new draw queue in OpenCL mode, made while uploads from the old data
// mirror are still queued on the device.
#include <gtest/gtest.h>
#include <cstdlib>
#include <unistd.h>
#include <vector>
#include "support/general/threading.h"
#include "support/opencl/opencl_context.h"
#include "cl_queue_fb.h"

// drawq_alloc frees the data mirror, and drawq_reinit's uploads from it do
// not block: they are done when drawq_alloc returns. The device queue is held
// back by a user event until a second thread lets it go, so that the upload
// is certainly still queued when drawq_alloc starts.
TEST(ClQueueAlloc, WaitsForTheUploadsFromTheOldMirror)
{
	if (opencl_expected_missing())
		GTEST_SKIP() << "needs a device";
	int cl_ready = 0;
	framebuffer_t *mine = open_cl_queue_fb(xyi(40, 30), &cl_ready);
	ASSERT_TRUE(cl_ready);

	cl_command_queue q = fb->cl->clctx.command_queue;
	int err = 0;
	cl_event gate = clCreateUserEvent(fb->cl->clctx.context, &err), marker = NULL;
	ASSERT_EQ(err, 0);
	ASSERT_EQ(clEnqueueMarkerWithWaitList(q, 1, &gate, NULL), 0);
	std::vector<uint8> picture(4096, 0x5A);
	cl_add_buffer_to_data_table(picture.data(), picture.size(), 4, NULL);
	drawq_reinit();	// queues the upload of the picture's bytes from the mirror
	ASSERT_EQ(clEnqueueMarkerWithWaitList(q, 0, NULL, &marker), 0);

	ks_thread_t opener;
	ASSERT_NE(ks_thread_create(&opener, [](void *g) -> void * { usleep(100000); clSetUserEventStatus((cl_event) g, CL_COMPLETE); return NULL; }, gate), 0);
	drawq_alloc();
	cl_int status = -1;
	EXPECT_EQ(clGetEventInfo(marker, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, NULL), 0);
	EXPECT_EQ(status, CL_COMPLETE) << "drawq_alloc returned with the upload still queued";
	ks_thread_join_and_null(&opener);
	clFinish(q);
	clReleaseEvent(marker);
	clReleaseEvent(gate);
	close_cl_queue_fb(mine);
}

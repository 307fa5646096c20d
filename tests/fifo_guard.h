// fifo_guard.h: runs a reader on a named pipe no one writes to, and says whether
// it returned. A reader that waits in the pipe's open is woken by a writer opened
// (and closed) here, so a failure is reported instead of hanging the tests.
//
//	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
//	EXPECT_TRUE(returns_on_fifo(fifo, [&] { data = load_raw_file(fifo.c_str(), &size); }));
#pragma once
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <unistd.h>

static inline bool returns_on_fifo(const std::string &fifo, std::function<void()> reader)
{
	auto done = std::async(std::launch::async, reader);
	if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
		return true;
	// the writer is closed at once: a reader that reads on past its open
	// then meets the end of the pipe rather than wait for this writer
	int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
	if (fd >= 0)
		close(fd);
	done.wait();
	return false;
}

// modal_box_test.cpp: the box's process is found among the program's
// children, and nothing else is: a process another thread forked, or one
// that runs another program, is never ended for a box.
#include "support/platform/modal_box.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child that runs this program's image until it is ended
pid_t fork_waiting()
{
	pid_t p = fork();
	if (p == 0)
	{
		for (;;)
			pause();
	}
	return p;
}

// A child that runs another program
pid_t fork_sleep()
{
	pid_t p = fork();
	if (p == 0)
	{
		execl("/bin/sleep", "sleep", "30", (char *) NULL);
		_exit(127);
	}
	return p;
}

void end(pid_t p)
{
	kill(p, SIGKILL);
	waitpid(p, NULL, 0);
}

bool listed(int tid, pid_t p)
{
	int pids[16];
	int n = modal_box_children(tid, pids, 16);
	return std::find(pids, pids + n, (int) p) != pids + n;
}

TEST(ModalBox, TheBoxsProcessIsTheThreadsOwnChildRunningTheProgram)
{
	const int me = gettid();
	pid_t same = fork_waiting(), other = fork_sleep();
	ASSERT_GT(same, 0);
	ASSERT_GT(other, 0);
	// a child forked by another thread of the program, which runs on while
	// it is looked for (the children of a thread that ends go to another)
	std::atomic<pid_t> theirs{0};
	std::atomic<int> done{0};
	std::thread t([&] { theirs = fork_waiting(); while (!done.load()) usleep(1000); });
	while (theirs.load() == 0)
		usleep(1000);
	ASSERT_GT(theirs.load(), 0);
	// the exec takes a moment: until it is done the child still runs this image
	for (int i = 0; i < 500 && listed(me, other); i++)
		usleep(10000);
	struct { const char *name; int tid; pid_t pid; bool found; } cases[] = {
		{"a fork of this thread", me, same, true},
		{"a fork of this thread that runs another program", me, other, false},
		{"a fork of another thread, asked for this one", me, theirs.load(), false},
	};
	for (auto &c : cases)
		EXPECT_EQ(listed(c.tid, c.pid), c.found) << c.name;
	done = 1;
	t.join();
	// once ended and reaped, nothing is left to end
	end(same);
	EXPECT_FALSE(listed(me, same)) << "an ended child";
	end(other);
	end(theirs.load());
	EXPECT_EQ(modal_box_children(me, NULL, 0), 0) << "no room asked for";
}

}

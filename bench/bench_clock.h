// bench_clock.h: the wall clock the benchmarks time their own figures by
// (steady, in seconds), beside Google Benchmark's own timing.
//
//	double t0 = bench_now_s();  ...  double s = bench_now_s() - t0;
#pragma once
#include <chrono>

inline double bench_now_s()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

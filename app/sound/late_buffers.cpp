// late_buffers.cpp: counting the audio buffers that came too late (see late_buffers.h).
#include "app/sound/late_buffers.h"
#include <cmath>

late_buffers_t audio_late;

// Only the audio thread writes the figures: a load and a store, no locked instruction
static void store_max(std::atomic<double> *a, double v)
{
	if (v > a->load(std::memory_order_relaxed))
		a->store(v, std::memory_order_relaxed);
}

int late_buffers_note(late_buffers_t *lb, double start, double end, double period)
{
	const auto rx = std::memory_order_relaxed;
	if (lb == nullptr || !std::isfinite(start) || !std::isfinite(end) || !(period > 0.) || !std::isfinite(period))
		return 0;
	// a restart, the first buffer or a new period: this buffer sets the clock
	if ((lb->restart.load(rx) && lb->restart.exchange(0, std::memory_order_acquire)) || !(lb->period > 0.) || lb->period != period)
	{
		lb->expected = start;
		lb->period = period;
	}
	double lateness = start - lb->expected;
	double busy = end - start;
	int late = lateness + busy > period;

	lb->buffers.store(lb->buffers.load(rx) + 1, rx);
	store_max(&lb->worst_start_s, lateness);
	store_max(&lb->worst_busy_share, busy / period);
	if (late)
		lb->late.store(lb->late.load(rx) + 1, rx);

	// the clock of the next buffer
	if (late || lateness < 0.)
		lb->expected = start;
	else
		lb->expected += 0.25 * lateness;
	lb->expected += period;
	return late;
}

void late_buffers_restart(late_buffers_t *lb)
{
	const auto rx = std::memory_order_relaxed;
	lb->buffers.store(0, rx);
	lb->late.store(0, rx);
	lb->worst_start_s.store(0., rx);
	lb->worst_busy_share.store(0., rx);
	lb->restart.store(1, std::memory_order_release);
}

// image_flags.h: the requests and states of the document image that the
// compositing and the paint queue read, as the global `image_flags`. The shell
// (the frame loop, the file flow) and the archive loader set them; the paint
// queue's consumer sets some back when it is done. Slots are atomic: the frame
// loop, the loader and the queue's consumer thread read and write them.
//
//	image_flags.stroke_active = 1;		// the frame loop, while a spray stroke is painted
//	if (image_flags.loading_layers) ...	// compositing waits while layers are read in
#pragma once
#include <atomic>

struct image_flags_t {
	std::atomic<int> loading_layers;	// state: layers are being read in; compositing waits
	std::atomic<int> view_group_only;	// state: show only the current layer's group

	// The paint queue (app/graphics/painting.h) and the frame loop
	std::atomic<int> stroke_active;		// state: a spray stroke is being painted (set by the frame loop)
	// state: the stroke under way (or ending) is a spray stroke, whose dabs
	// mark what they change: from its first dab to its end work, also after
	// the release, the redraw composites those parts alone (set by the frame loop)
	std::atomic<int> stroke_parts;
	std::atomic<int> paint_queue_busy;	// state: the paint queue holds or paints dabs (set by the queue's producer, cleared by its consumer)
	std::atomic<int> paint_queue_stop;	// request: drop the pending dabs at once (file flow; the queue clears it)
	std::atomic<int> stroke_finish_req;	// request: do the end-of-stroke work (the queue, drained after the release)
	std::atomic<int> change_level_pending;	// request: make change_level_value this frame's refresh of the image
	std::atomic<int> change_level_value;
	std::atomic<int> redraw_req;		// request: redraw the window
	std::atomic<int> shift_held;		// state: a Shift key is down (the Move Tool keeps one axis)
	// state: the continuous redraw shows a Gamma or Layer intensity drag (set
	// by the frame loop): it composites after each pass of the drag's job
	// alone, which asks for it, and the job shows each pass before the next
	std::atomic<int> knob_drag_redraw;
};

extern image_flags_t image_flags;

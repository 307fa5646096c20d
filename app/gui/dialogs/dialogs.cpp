// dialogs.cpp: see dialogs.h
#include "app/gui/dialogs/dialogs.h"
#include "app/gui/dialogs/dialog_about.h"
#include "app/gui/dialogs/dialog_audio.h"
#include "app/gui/dialogs/dialog_console.h"
#include "app/gui/dialogs/dialog_crop_duration.h"
#include "app/gui/dialogs/dialog_import.h"
#include "app/gui/dialogs/dialog_look.h"
#include "app/gui/dialogs/dialog_new_file.h"
#include "app/gui/dialogs/dialog_save.h"
#include "app/gui/dialogs/dialog_save_progress.h"

void dialogs_register()
{
	// the order the windows are registered in: later ones open in front (the
	// save's progress comes right after the save window it is started from)
	const dialog_row_t *rows[] = {
		&import_dialog_row, &console_dialog_row, &new_file_dialog_row, &save_dialog_row, &save_progress_dialog_row,
		&limiter_dialog_row, &audio_output_dialog_row, &about_dialog_row, &crop_duration_dialog_row,
	};
	for (const dialog_row_t *r : rows)
		dialogs_add(r);
}

#include "support/gui/textedit.h"
#include <cstddef>

textedit_t *cur_textedit = NULL;
void (*textedit_add_func)(textedit_t *te, const char *text) = NULL;

void textedit_take_typed_text(const char *text)
{
	if (textedit_add_func && text)
		textedit_add_func(cur_textedit, text);
}

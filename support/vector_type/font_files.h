// font_files.h: vector fonts stored as text files, and the program's built-in
// font. A font is an index naming glyph block files and a substitutions file
// (and, on disk, CJK decomposition data):
//
//	range 0020 007F "basic_latin.txt"
//	substitutions "substitutions.txt"
//	cjkdecomp "cjk/cjk_decomp.txt"
//
// A block file holds letters, each a header line ("glyph 'A'" or "glyph 20AC")
// then its glyph text lines, indented by a tab; a substitutions file holds
// lines "0391 = 'A'" or "2126 = 03A9" (draw the left codepoint with the glyph
// of the right one). The built-in font is the same files packed in a
// compressed file bundle compiled into the program:
//
//	vector_font_load_from_header();		// once at start-up: sets the global font
//
// make_builtin_font() builds the same font without touching the global, on
// any thread (start-up builds it beside the window's making).
//
// An index that can't be read gives the small fallback font instead.
// save_font writes the glyph texts back into the block files its index
// names, each file through a temporary file renamed over it.
#pragma once
#include <cstdint>
#include "support/fileio/fileball.h"
#include "support/vector_type/vector_font.h"

void vector_font_load_from_header();	// font = the built-in font (any previous one is not freed)
vector_font_t *make_builtin_font();	// the built-in font, newly made
vector_font_t *make_font_from_zball(const void *data, size_t size);	// from a compressed bundle
vector_font_t *make_font_from_fileball(fileball_t *bundle, const char *index_name);
vector_font_t *make_font(const char *path);	// from the index file at path
vector_font_t *remake_font(const char *path, vector_font_t *font);	// frees font, loads path (or the path kept from before)
void make_font_block(const char *path, vector_font_t *font);
void make_font_block_from_struct(fileball_t *bundle, const char *name, vector_font_t *font);
void make_font_aliases(const char *path, vector_font_t *font);
void make_font_aliases_from_struct(fileball_t *bundle, const char *name, vector_font_t *font);
void make_fallback_font(vector_font_t *font);
void font_block_process_line(const char *line, vector_font_t *font);	// one line of a block file
void make_font_aliases_line(const char *line, vector_font_t *font);	// one line of a substitutions file
// Finishes the last letter's text: trailing newlines removed, storage shrunk
void font_block_finish_letter(vector_font_t *font);

// Writes every letter with a text into the block file of the first range of the
// index at path that holds its codepoint; nothing when the index can't be read
void save_font(vector_font_t *font, const char *path);
// The letters in first..last whose done flag is clear; done has letter_count flags
void save_font_block(const char *path, vector_font_t *font, uint32_t first, uint32_t last, uint8_t *done);

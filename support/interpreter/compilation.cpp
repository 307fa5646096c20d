/*
 * Compiles a text listing, one command per line, into int16 bytecode and the double, integer, real
 * and pointer arrays its operands index. ksip_compile() enters registers and inputs into a hashed
 * value table, replaces "expr" lines by their generated listings, then hands the lines in turn to
 * compile_line(), which picks the routine for the command. Operand words are looked up or turned
 * into constants, converted through registers when types differ, and emitted. All routines share
 * one ksip_compstate_t; its error flag, once set, stops further lines, and the reason goes to the
 * log in most cases.
 */
#include "support/interpreter/compilation.h"
#include "support/interpreter/execution.h"
#include "support/interpreter/expression_to_listing.h"
#include "support/interpreter/expression.h"
#include "support/interpreter/real_functions.h"
#include <cstring>
#include <cstdlib>
#include <cmath>
#include <xxhash.h>
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"

#define RED "\xEE\x80\x83"	// U+E003, the red text colour code of drawn text

// Operands are int16 words, so a program has at most this many slots of a kind
// (for reals: this many bytes of real variables), and jumps reach this far.
enum { slot_limit = 32767 };

// The storage an entry really got, as opposed to its type string; kind_none means it has no slot,
// and then slot is -1.
enum { kind_none = 0, kind_d, kind_i, kind_r, kind_ptr, kind_loc };

// A named thing of the listing: variable, constant, register, function, outside variable or
// location. Entries are added but not removed during compilation, so an index into the table stays
// good while a pointer to an entry may not survive the next addition.
struct ksip_value_t {
	char *name;
	uint64 hash;
	// "d", "i" or "r" for a value, "l" for a location, "p" plus a value letter for an outside
	// variable, "f" plus the result letter and the argument letters for a function.
	char *type;
	int kind;
	int slot;	// index into the array of its kind; for a real, the byte offset
};

// The state of one compilation, zeroed at the start. k is the program being built; its arrays may
// move as they grow, so code keeps slots and takes addresses just before use.
struct ksip_compstate_t {
	ksip_t k;
	int16 *op;
	size_t op_count, op_as;
	ksip_value_t *val;
	size_t val_count, val_as;
	int *loc;	// word index of each location, -1 while undefined
	size_t loc_count, loc_as;
	// Counts and allocated sizes of the arrays in k, in elements, except vr_as, which is in bytes
	// because the size of a real is known only at run time.
	size_t vd_count, vd_as, vi_count, vi_as, vr_count, vr_as, ptr_count, ptr_as;
	int real_valid;
	int error;
	// Table indices (not slots) of the registers. Register 0 receives a result whose type differs
	// from the target's; registers 1 to 7 receive converted operands, by position.
	int reg_d[8], reg_i[8], reg_r[8];
	buffer_t *log;
	// Borrowed from the caller; needed after the start because constant expressions of the real
	// type are evaluated with them.
	const ksip_input_t *inputs;
	int input_count;

	int *hash_index;	// open addressing over val by hash, -1 for an empty cell
	size_t hash_size;	// a power of 2, at least twice val_count
	int unresolved;		// forward jumps not yet patched
	int has_return;
	int line;		// the line being compiled, for messages
	const char *line_text;
};

// Grows *p to hold needed elements, zeroing the new part; 0 (and the error flag) when it cannot.
static int grow(ksip_compstate_t *cs, void **p, size_t needed, size_t *as, size_t elem)
{
	if (needed <= *as)
		return 1;
	*as = alloc_enough2(p, needed, *as, elem, 1.5);
	// A size still below the need is how a failed allocation shows here.
	if (*as < needed) {
		wrfprintf(stderr, "Out of memory in ksip_compile()\n");
		cs->error = 1;
		return 0;
	}
	return 1;
}

static void fail(ksip_compstate_t *cs)
{
	cs->error = 1;
}

#define LOGF(...) bufprintf(cs->log, __VA_ARGS__)

// Bytecode

// Index of n new words appended to the bytecode; -1 when it cannot grow.
int alloc_opcode(ksip_compstate_t *cs, int n)
{
	if (grow(cs, (void **) &cs->op, cs->op_count + n, &cs->op_as, sizeof(int16)) == 0)
		return -1;
	// An index rather than a pointer is handed back, as the array may move at the next growth. On
	// failure op_count is unchanged, so the code emitted so far stays intact.
	size_t index = cs->op_count;
	cs->op_count += n;
	return (int) index;
}

// Inserts n words at the front and moves every defined location along.
int prepend_opcode(ksip_compstate_t *cs, int n)
{
	if (alloc_opcode(cs, n) < 0)
		return -1;
	// op_count already includes the n new words, so op_count - n is the old length. Jumps need no
	// change as their offsets are relative: a jump at word 10 to a label at word 4 holds -6, and
	// after 3 words go in front it runs from 13 to 7, still -6. Forward jumps still waiting hold a
	// table index, which doesn't move either.
	memmove(&cs->op[n], cs->op, (cs->op_count - n) * sizeof(int16));
	for (size_t i = 0; i < cs->loc_count; i++)
		if (cs->loc[i] >= 0)
			cs->loc[i] += n;
	return 0;
}

// Checks that every word fits an int16 operand; the compiler never lets one wrap.
static int words_fit(ksip_compstate_t *cs, const int *w, int n)
{
	// Besides slots this covers jump offsets and the table index that an unresolved jump carries
	// for its label.
	for (int i = 0; i < n; i++)
		if (w[i] < -32768 || w[i] > 32767) {
			LOGF("Operand %d doesn't fit in 16 bits (too many variables, constants or instructions) in line %d: '%s'\n",
				w[i], cs->line, cs->line_text);
			fail(cs);
			return 0;
		}
	return 1;
}

// Appends one instruction whole or not at all. It does nothing once the error flag is set, so
// callers may emit without testing first.
static void emit(ksip_compstate_t *cs, std::initializer_list<int> words)
{
	int n = (int) words.size();
	if (cs->error || words_fit(cs, words.begin(), n) == 0)
		return;
	int at = alloc_opcode(cs, n);
	if (at < 0)
		return;
	for (int i = 0; i < n; i++)
		cs->op[at + i] = (int16) words.begin()[i];
}

// Value table

static uint64 name_hash(const char *name)
{
	return XXH64(name, strlen(name), 0);
}

// Linear probing to the next empty cell, which exists because hash_grow() keeps at least half of
// the cells empty. The entry's hash must be filled in already and its name must not be in the
// table yet.
static void hash_insert(ksip_compstate_t *cs, int index)
{
	size_t mask = cs->hash_size - 1;
	size_t h = cs->val[index].hash & mask;
	while (cs->hash_index[h] >= 0)
		h = (h + 1) & mask;
	cs->hash_index[h] = index;
}

// Makes sure one more entry fits at half load. 256 cells take 128 entries; for the 129th, (128 +
// 1) * 2 = 258 exceeds 256 and the index doubles to 512.
static int hash_grow(ksip_compstate_t *cs)
{
	if ((cs->val_count + 1) * 2 <= cs->hash_size)
		return 1;
	size_t size = cs->hash_size ? cs->hash_size * 2 : 256;
	int *index = (int *) malloc(size * sizeof(int));
	if (index == NULL) {
		wrfprintf(stderr, "Out of memory in ksip_compile()\n");
		fail(cs);
		return 0;
	}
	// Bytes of 0xFF make every int -1, the mark of an empty cell.
	memset(index, 0xFF, size * sizeof(int));
	// The old index is dropped only once the new one is allocated, so a failure leaves lookups
	// working. The refill uses the stored hashes and doesn't read the names again.
	free(cs->hash_index);
	cs->hash_index = index;
	cs->hash_size = size;
	for (size_t i = 0; i < cs->val_count; i++)
		hash_insert(cs, (int) i);
	return 1;
}

// Returns the table index of a name, or -1. The first empty cell ends the search, which holds
// because entries are never removed from the index. The zero size test matters for the very first
// name, before any index exists.
int ksip_find_value(const char *name, ksip_compstate_t *cs)
{
	if (name == NULL || cs->hash_size == 0)
		return -1;
	uint64 hash = name_hash(name);
	size_t mask = cs->hash_size - 1;
	for (size_t h = hash & mask; cs->hash_index[h] >= 0; h = (h + 1) & mask) {
		const ksip_value_t *v = &cs->val[cs->hash_index[h]];
		if (v->hash == hash && strcmp(v->name, name) == 0)
			return cs->hash_index[h];
	}
	return -1;
}

// A new slot of a kind; -1 (with the error flag) past what 16-bit operands can reach.
static int new_slot(ksip_compstate_t *cs, int kind)
{
	size_t *count, *as, elem;
	void **array;
	switch (kind) {
		case kind_d: count = &cs->vd_count; as = &cs->vd_as; array = (void **) &cs->k.vd; elem = sizeof(double); break;
		case kind_i: count = &cs->vi_count; as = &cs->vi_as; array = (void **) &cs->k.vi; elem = sizeof(int64); break;
		case kind_ptr: count = &cs->ptr_count; as = &cs->ptr_as; array = (void **) &cs->k.ptr; elem = sizeof(void *); break;
		case kind_r: {
			// Real slots are byte offsets. With 16-byte reals the offsets run 0, 16, 32 and so on;
			// 2047 * 16 = 32752 still fits, and the next, 32768, is refused.
			size_t size = cs->k.rf.size, offset = cs->vr_count * size;
			if (offset > slot_limit) {
				LOGF("Too many real variables for 16-bit operands in ksip_compile()\n");
				fail(cs);
				return -1;
			}
			if (grow(cs, (void **) &cs->k.vr, offset + size, &cs->vr_as, 1) == 0)
				return -1;
			cs->vr_count++;
			// init is an optional hook; without it a new real is left as the zero bytes from
			// grow().
			if (cs->k.rf.init)
				cs->k.rf.init(&cs->k.vr[offset]);
			return (int) offset;
		}
		default: return -1;
	}
	// The count is the index the new slot will get, so 32767 still passes.
	if (*count > slot_limit) {
		LOGF("Too many %s for 16-bit operands in ksip_compile()\n",
			kind == kind_d ? "double variables" : kind == kind_i ? "integer variables" : "pointers");
		fail(cs);
		return -1;
	}
	if (grow(cs, array, *count + 1, as, elem) == 0)
		return -1;
	return (int) (*count)++;
}

// Tells whether a caller's table has the hooks the compiler requires. init is left out as it may
// be NULL, and is tested wherever it is called.
static int real_hooks_valid(const ksip_real_functions_t *rf)
{
	return rf->size && rf->set && rf->cvt_r_d && rf->cvt_d_r && rf->cvt_r_i && rf->cvt_i_r
		&& rf->cmp && rf->ator && rf->pi && rf->e && rf->nan;
}

// Fills table entry index (the next one) and gives it a slot by its type.
void ksip_add_value_at_reg_index(int index, const char *name, void *pointer, const char *type, ksip_compstate_t *cs)
{
	if (type == NULL)
		type = "";
	// The caller has made room for the entry and counted it. Name and type are copied, so the
	// caller may free its own strings at once.
	ksip_value_t *v = &cs->val[index];
	v->name = strdup(name);
	v->type = strdup(type);
	if (v->name == NULL || v->type == NULL) {
		wrfprintf(stderr, "Out of memory in ksip_compile()\n");
		fail(cs);
	}
	v->hash = name_hash(name);
	v->kind = kind_none;
	v->slot = -1;

	if (strcmp(type, "d") == 0) {
		v->slot = new_slot(cs, kind_d);
		if (v->slot >= 0) {
			v->kind = kind_d;
			// For "d", "i" and "r" the value is copied now, so a later change of the caller's
			// variable has no effect on the program. A caller who wants it read at each run passes
			// a "p" type instead, which stores the address.
			if (pointer)
				memcpy(&cs->k.vd[v->slot], pointer, sizeof(double));
		}
	} else if (strcmp(type, "i") == 0) {
		v->slot = new_slot(cs, kind_i);
		if (v->slot >= 0) {
			v->kind = kind_i;
			if (pointer)
				memcpy(&cs->k.vi[v->slot], pointer, sizeof(int64));
		}
	} else if (strcmp(type, "r") == 0) {
		// A real without hooks is not an error yet: the entry stays without a slot, and
		// usable_value() reports it if a command uses it as a value.
		if (cs->real_valid) {
			v->slot = new_slot(cs, kind_r);
			if (v->slot >= 0) {
				v->kind = kind_r;
				if (pointer)
					cs->k.rf.set(&cs->k.vr[v->slot], pointer);
			}
		}
	} else if (type[0] == 'p' || type[0] == 'f') {
		v->slot = new_slot(cs, kind_ptr);
		if (v->slot >= 0) {
			v->kind = kind_ptr;
			cs->k.ptr[v->slot] = pointer;
		}
	} else if (strcmp(type, "l") == 0) {
		if (grow(cs, (void **) &cs->loc, cs->loc_count + 1, &cs->loc_as, sizeof(int))) {
			v->kind = kind_loc;
			v->slot = (int) cs->loc_count++;
			// With a pointer the location is defined at that word index; without one it is a label
			// that a jump names before its definition.
			cs->loc[v->slot] = pointer ? *(const int *) pointer : -1;
		}
	}
}

// Returns the index of the entry called name, creating it when new. An existing entry is returned
// as it is and the type and pointer given are ignored, so of two inputs with one name the first
// wins, and declaring a variable again keeps its type and value.
int ksip_add_value(const char *name, void *pointer, const char *type, ksip_compstate_t *cs)
{
	if (name == NULL)
		return -1;

	// This reserved name supplies the real type instead of a value, so the -1 returned for it is
	// no failure. An incomplete table is passed over, and real_valid then stays 0.
	if (strcmp(name, "ksip_real_functions") == 0) {
		if (pointer) {
			const ksip_real_functions_t *rf = (const ksip_real_functions_t *) pointer;
			if (real_hooks_valid(rf)) {
				cs->k.rf = *rf;
				cs->real_valid = 1;
			}
		}
		return -1;
	}

	int index = ksip_find_value(name, cs);
	if (index >= 0)
		return index;

	// Room is made in both arrays before the count goes up, so a failure here leaves the table
	// consistent. hash_insert() comes last because it reads the hash that filling the entry sets.
	if (hash_grow(cs) == 0 || grow(cs, (void **) &cs->val, cs->val_count + 1, &cs->val_as, sizeof(ksip_value_t)) == 0)
		return -1;
	index = (int) cs->val_count++;
	ksip_add_value_at_reg_index(index, name, pointer, type, cs);
	hash_insert(cs, index);
	return index;
}

// Table index of register n (0 to 7) of a type; any letter but 'd' and 'i' selects the reals.
static int reg_of(ksip_compstate_t *cs, char type, int n)
{
	return type == 'd' ? cs->reg_d[n] : type == 'i' ? cs->reg_i[n] : cs->reg_r[n];
}

static int kind_of_letter(char c)
{
	return c == 'd' ? kind_d : c == 'i' ? kind_i : c == 'r' ? kind_r : kind_none;
}

static void log_real_missing(ksip_compstate_t *cs)
{
	LOGF("Real type used without valid functions (ksip_real_functions_t) provided in ksip_compile()'s inputs\n");
	fail(cs);
}

// The value type letter of a variable entry, 0 for anything that holds no value
static char value_letter(const ksip_value_t *v)
{
	return v->slot < 0 ? 0 : v->kind == kind_d ? 'd' : v->kind == kind_i ? 'i' : v->kind == kind_r ? 'r' : 0;
}

// Only variables and constants can be operands: a function or a location named as a
// value has no conversion, and a real declared without a real type has no slot.
static int usable_value(ksip_compstate_t *cs, int index)
{
	const ksip_value_t *v = &cs->val[index];
	if (value_letter(v))
		return 1;
	if (strcmp(v->type, "r") == 0 && cs->real_valid == 0)
		log_real_missing(cs);
	else {
		LOGF("'%s' of type '%s' can't be used as a value in line %d: '%s'\n", v->name, v->type, cs->line, cs->line_text);
		fail(cs);
	}
	return 0;
}

// Turns an outside variable ("pd", "pi", "pr") into a variable loaded at the start of every run.
void convert_pointer_to_variable(int index, ksip_compstate_t *cs)
{
	if (index < 0)
		return;
	// Calling this on any entry is harmless: one that isn't a two-letter "p" type is left alone,
	// and a converted one no longer matches because its type is shortened below.
	ksip_value_t *v = &cs->val[index];
	if (v->type[0] != 'p' || strlen(v->type) != 2 || v->kind != kind_ptr)
		return;

	char t = v->type[1];
	int load = t == 'd' ? op_load_d : t == 'i' ? op_load_i : t == 'r' ? op_load_r : 0;
	if (load == 0)
		return;
	if (t == 'r' && cs->real_valid == 0) {
		LOGF("Real-type conversion without valid functions (ksip_real_functions_t) provided in ksip_compile()'s inputs\n");
		fail(cs);
		return;
	}

	int slot = new_slot(cs, kind_of_letter(t));
	if (slot < 0)
		return;
	// The load goes to the front of the program, not to the place of first use, so it runs ahead
	// of all labels and jumps: a use inside a loop doesn't reload the variable, and a skipped
	// branch can't skip the load.
	int w[3] = {load, slot, v->slot};
	if (words_fit(cs, w, 3) == 0 || prepend_opcode(cs, 3) < 0)
		return;
	for (int i = 0; i < 3; i++)
		cs->op[i] = (int16) w[i];

	// From here the name means the loaded copy. The pointer slot stays in use by the load
	// instruction, which took its number above before slot is replaced.
	v->kind = kind_of_letter(t);
	v->slot = slot;
	v->type[0] = t;
	v->type[1] = '\0';
}

// Tokenizes word to tell a bad constant from an unknown name; 1 when it may be evaluated.
static int constant_word_plausible(const char *word, ksip_compstate_t *cs)
{
	int max_depth = 0;
	size_t count = 0, alloc = 0;
	ksip_symbol_t *sym = expression_to_symbol_list(word, cs->log, 0, &max_depth, &count, &alloc);
	int ok = 1;
	if (count == 0) {
		LOGF("Expression '%s' couldn't be interpreted\n", word);
		ok = 0;
	} else if (count == 1 && sym[0].type == ksip_sym_variable) {
		LOGF("Symbol '%.*s' unknown\n", sym[0].len, sym[0].text);
		ok = 0;
	}
	free_symbol_list(sym, count);
	return ok;
}

// Makes a constant of an operand word: a number, pi, e or a constant expression.
int convert_expression_to_variable(const char *word, ksip_compstate_t *cs)
{
	if (word == NULL)
		return -1;

	// Without a real type constants are doubles; with one they are all reals, converted on use
	// where a command wants another type. The word itself becomes the entry's name, so a second
	// "0.5" is found in the table and shares the slot, while "0.50" gets its own.
	if (cs->real_valid == 0) {
		double v;
		char *end;
		if (strcmp(word, "pi") == 0)
			v = 3.141592653589793;
		else if (strcmp(word, "e") == 0)
			v = 2.718281828459045;
		else {
			// A plain number must use up the whole word. For "2*3" parsing stops at the '*', so
			// the word goes on to the expression evaluator.
			v = ksip_strtod(word, &end);
			if (end == word || *end != '\0') {
				if (constant_word_plausible(word, cs) == 0) {
					fail(cs);
					return -1;
				}
				v = ksip_expression_interp_double(word, cs->log);
			}
		}
		// NaN stands for a failed evaluation, so it can't be a constant itself.
		if (std::isnan(v)) {
			LOGF("Invalid expression '%s'\n", word);
			fail(cs);
			return -1;
		}
		int index = ksip_add_value(word, &v, "d", cs);
		if (index < 0 || cs->val[index].kind != kind_d) {
			fail(cs);
			return -1;
		}
		return index;
	}

	// The entry comes first and the value is then written straight into its slot, since the size
	// of a real isn't known here for a local variable.
	int index = ksip_add_value(word, NULL, "r", cs);
	if (index < 0 || cs->val[index].kind != kind_r) {
		fail(cs);
		return -1;
	}
	size_t offset = cs->val[index].slot;
	// Good only until another real slot is added, which may move the array; nothing below adds one
	// before the last use of dst.
	void *dst = &cs->k.vr[offset];
	if (strcmp(word, "pi") == 0)
		cs->k.rf.pi(dst);
	else if (strcmp(word, "e") == 0)
		cs->k.rf.e(dst);
	else {
		char *end = NULL;
		cs->k.rf.ator(dst, word, &end);
		if (end == word || end == NULL || *end != '\0') {
			if (constant_word_plausible(word, cs) == 0) {
				fail(cs);
				return -1;
			}
			// Constant expressions see the functions, not the outside variables
			ksip_input_t *copy = (ksip_input_t *) wrcalloc(cs->input_count > 0 ? cs->input_count : 1, sizeof(ksip_input_t));
			// Entries passed over stay zeroed, with a NULL name, so positions and count remain
			// those of the inputs.
			for (int i = 0; i < cs->input_count; i++)
				if (cs->inputs[i].type == NULL || cs->inputs[i].type[0] != 'p')
					copy[i] = cs->inputs[i];
			int ok = ksip_expression_interp_real(dst, word, copy, cs->input_count, cs->log);
			free(copy);
			if (ok == 0) {
				LOGF("Expression '%s' couldn't be interpreted\n", word);
				fail(cs);
				return -1;
			}
		}
	}
	return index;
}

int ksip_find_convert_value(const char *word, ksip_compstate_t *cs)
{
	// The table is searched before the word is tried as a constant, so a variable named e or pi
	// hides the constant. Either step may add entries and move cs->val: callers must look entries
	// up again by index afterwards.
	int index = ksip_find_value(word, cs);
	if (index < 0)
		index = convert_expression_to_variable(word, cs);
	if (index >= 0)
		convert_pointer_to_variable(index, cs);
	return index;
}

// Equal letters give the plain copy, so assignments and conversions share one path. op_end means
// there is no such conversion, and callers rule that out beforehand because it would stop the
// program.
int ksip_find_cvt_opcode(char from, char to)
{
	static const struct { char from, to; int op; } table[] = {
		{'d', 'd', op_set_d}, {'i', 'i', op_set_i}, {'r', 'r', op_set_r},
		{'i', 'd', op_cvt_i_d}, {'d', 'i', op_cvt_d_i}, {'r', 'd', op_cvt_r_d},
		{'d', 'r', op_cvt_d_r}, {'r', 'i', op_cvt_r_i}, {'i', 'r', op_cvt_i_r},
	};
	for (auto &c : table)
		if (c.from == from && c.to == to)
			return c.op;
	return op_end;
}

// When the operand's type differs from want, converts it into register position + 1 of type want.
// An operand with no conversion (a function or a location named as a value) fails compilation:
// its op_end would otherwise end the run early with whatever was returned so far.
void ksip_convert_mismatched_var_to_register(int *arg, char want, int position, ksip_compstate_t *cs)
{
	const ksip_value_t *v = &cs->val[*arg];
	char have = value_letter(v);
	if (have == 0) {
		usable_value(cs, *arg);
		return;
	}
	if (have == want)
		return;
	if ((have == 'r' || want == 'r') && cs->real_valid == 0) {
		log_real_missing(cs);
		return;
	}
	// Position 6 is the last that can be converted, into register 7, since register 0 is kept for
	// results.
	if (position + 1 > 7) {
		LOGF("Too many arguments in line %d: '%s'\n", cs->line, cs->line_text);
		fail(cs);
		return;
	}
	// The register follows from the position, so operands of one command don't overwrite one
	// another: an integer as second operand of "mad" goes through op_cvt_i_d into rd2. The next
	// command may reuse it, so a register holds nothing lasting.
	int reg = reg_of(cs, want, position + 1);
	emit(cs, {ksip_find_cvt_opcode(have, want), cs->val[reg].slot, v->slot});
	*arg = reg;
}

// Resolves one operand word per letter of types into args, converting all but the "f" letter.
int ksip_get_arguments(char **words, int word_count, const char *types, int *args, ksip_compstate_t *cs)
{
	// One letter of types per word; args needs room for that many entries, and words beyond them
	// are ignored. An 'f' is the function itself, which keeps its pointer slot and isn't counted
	// in the message.
	int n = (int) strlen(types);
	if (word_count < n) {
		int expected = 0;
		for (int i = 0; i < n; i++)
			expected += types[i] != 'f';
		LOGF("Argument missing (%d arguments expected) in line %d: '%s'\n", expected, cs->line, cs->line_text);
		fail(cs);
		return -1;
	}
	for (int i = 0; i < n; i++) {
		args[i] = ksip_find_convert_value(words[i], cs);
		if (args[i] < 0) {
			LOGF("Argument '%s' unidentified in line %d: '%s'\n", words[i], cs->line, cs->line_text);
			fail(cs);
			return -1;
		}
		if (types[i] != 'f') {
			if (usable_value(cs, args[i]) == 0)
				return -1;
			ksip_convert_mismatched_var_to_register(&args[i], types[i], i, cs);
		}
		if (cs->error)
			return -1;
	}
	return 0;
}

// The operations of the listing language
static const struct { const char *name; char result; const char *args; int opcode; } operation_table[] = {
	{"sq", 'd', "d", op_sq_d}, {"sqrt", 'd', "d", op_sqrt_d},
	{"add", 'd', "dd", op_add_dd}, {"sub", 'd', "dd", op_sub_dd}, {"mul", 'd', "dd", op_mul_dd},
	{"div", 'd', "dd", op_div_dd}, {"mod", 'd', "dd", op_mod_dd},
	{"addi", 'i', "ii", op_add_ii}, {"subi", 'i', "ii", op_sub_ii}, {"muli", 'i', "ii", op_mul_ii},
	{"divi", 'i', "ii", op_div_ii}, {"modi", 'i', "ii", op_mod_ii},
	{"sqadd", 'd', "dd", op_sqadd_dd}, {"sqsub", 'd', "dd", op_sqsub_dd}, {"diff", 'd', "dd", op_diff_dd},
	{"and", 'i', "ii", op_and_ii}, {"or", 'i', "ii", op_or_ii},
	{"aad", 'd', "ddd", op_aad_ddd}, {"mmul", 'd', "ddd", op_mmul_ddd}, {"mad", 'd', "ddd", op_mad_ddd}, {"adm", 'd', "ddd", op_adm_ddd},
};

// The letter after 'f' is the result type and the rest are the arguments, so "fdi" takes an
// integer and returns a double. A signature absent here can be an input but not be called.
static const struct { const char *sig; int opcode; } signature_table[] = {
	{"fd", op_func0_d}, {"fr", op_func0_r}, {"fdd", op_func1_dd}, {"fdi", op_func1_di}, {"fii", op_func1_ii},
	{"frr", op_func1_rr}, {"fddd", op_func2_ddd}, {"frrr", op_func2_rrr}, {"fdddd", op_func3_dddd},
	{"fdddi", op_func3_dddi}, {"frrrr", op_func3_rrrr},
};

// Emits an operation or call whose operand slots are in args (after the target word),
// writing through register 0 and a conversion when the result type isn't the target's.
static void emit_with_target(ksip_compstate_t *cs, int opcode, char result, int target, const int *args, int n)
{
	char ttype = value_letter(&cs->val[target]);
	// With doubles a and b, "i x = add a b" becomes op_add_dd into rd0 followed by op_cvt_d_i from
	// rd0 to x. The target must be an entry that holds a value.
	int dst = ttype == result ? cs->val[target].slot : cs->val[reg_of(cs, result, 0)].slot;
	int w[8] = {opcode, dst};
	for (int i = 0; i < n; i++)
		w[2 + i] = cs->val[args[i]].slot;
	if (cs->error || words_fit(cs, w, n + 2) == 0)
		return;
	int at = alloc_opcode(cs, n + 2);
	if (at < 0)
		return;
	for (int i = 0; i < n + 2; i++)
		cs->op[at + i] = (int16) w[i];
	if (ttype != result)
		emit(cs, {ksip_find_cvt_opcode(result, ttype), cs->val[target].slot, dst});
}

// Compiles the words after a cmp command: left operand, comparator, right operand. Both operands
// are converted to the type compared, and the integer result is converted if the target is not an
// integer.
static void compile_comparison(ksip_compstate_t *cs, char **w, int nw, int target, const char *opname)
{
	// The fourth character picks the type; for plain "cmp" it is the terminating zero, which gives
	// doubles.
	char type = opname[3] == 'i' ? 'i' : opname[3] == 'r' ? 'r' : 'd';
	if (nw < 3) {
		LOGF("Argument missing (2 arguments expected) in line %d: '%s'\n", cs->line, cs->line_text);
		fail(cs);
		return;
	}
	int arg[2];
	const char *word[2] = {w[0], w[2]};
	for (int i = 0; i < 2; i++) {
		arg[i] = ksip_find_convert_value(word[i], cs);
		if (arg[i] < 0) {
			LOGF("Argument '%s' unidentified in line %d: '%s'\n", word[i], cs->line, cs->line_text);
			fail(cs);
			return;
		}
		if (usable_value(cs, arg[i]) == 0)
			return;
		ksip_convert_mismatched_var_to_register(&arg[i], type, i, cs);
		if (cs->error)
			return;
	}

	static const char *const comparators[] = {"==", "!=", "<", "<=", ">", ">="};
	int which = -1;
	for (int i = 0; i < 6; i++)
		if (strcmp(w[1], comparators[i]) == 0)
			which = i;
	if (which < 0) {
		LOGF("Comparator invalid in line %d: '%s'\n", cs->line, cs->line_text);
		fail(cs);
		return;
	}
	// Relies on the opcodes being numbered in threes (double, integer, real) per comparator, in
	// the order of the array above: "<=" on integers is 3 * 3 + 1 = 10 past op_cmp_dd_eq. Changing
	// either order means changing both.
	int opcode = op_cmp_dd_eq + which * 3 + (type == 'i' ? 1 : type == 'r' ? 2 : 0);
	emit_with_target(cs, opcode, 'i', target, arg, 2);
}

// Compiles "target = ...", with the target in w[0] and an operation, function or value in w[2].
// decl is the type letter of a declaration, or 0 when the variable must exist already.
static void compile_assignment(ksip_compstate_t *cs, char **w, int nw, char decl)
{
	int target;
	if (decl) {
		char type[2] = {decl, 0};
		target = ksip_add_value(w[0], NULL, type, cs);
		if (target < 0) {
			fail(cs);
			return;
		}
	} else {
		target = ksip_find_value(w[0], cs);
		if (target < 0) {
			LOGF("Undeclared variable '%s' used in line %d: '%s'\n", w[0], cs->line, cs->line_text);
			fail(cs);
			return;
		}
	}
	// An outside variable assigned to gets its loaded copy; nothing is written back
	convert_pointer_to_variable(target, cs);
	const ksip_value_t *t = &cs->val[target];
	// Refuses functions and locations by their first letter. A type that merely begins with a
	// value letter passes here but has no slot, so usable_value() stops it.
	if (kind_of_letter(t->type[0]) == kind_none) {
		LOGF("Assignment to variable '%s' of invalid type '%s' used in line %d: '%s'\n", t->name, t->type, cs->line, cs->line_text);
		fail(cs);
		return;
	}
	if (usable_value(cs, target) == 0 || cs->error)
		return;
	if (nw < 3)	// "x =" alone emits nothing
		return;

	// Operation names are tried before the value table, so a variable that shares the name of an
	// operation can't be copied by "x = name".
	const char *opname = w[2];
	if (strcmp(opname, "cmp") == 0 || strcmp(opname, "cmpi") == 0 || strcmp(opname, "cmpr") == 0) {
		compile_comparison(cs, &w[3], nw - 3, target, opname);
		return;
	}
	for (auto &o : operation_table)
		if (strcmp(opname, o.name) == 0) {
			int args[3];
			if (ksip_get_arguments(&w[3], nw - 3, o.args, args, cs) == 0)
				emit_with_target(cs, o.opcode, o.result, target, args, (int) strlen(o.args));
			return;
		}

	int source = ksip_find_convert_value(opname, cs);
	if (source < 0) {
		LOGF("Unidentified '%s' in line %d: '%s'\n", opname, cs->line, cs->line_text);
		fail(cs);
		return;
	}
	const ksip_value_t *s = &cs->val[source];
	char stype = value_letter(s);

	if (stype) {	// a copy or conversion
		// Read through the index, not through t, because finding the source may have added an
		// entry and moved the table.
		char ttype = value_letter(&cs->val[target]);
		if ((stype == 'r' || ttype == 'r') && cs->real_valid == 0) {
			log_real_missing(cs);
			return;
		}
		emit(cs, {ksip_find_cvt_opcode(stype, ttype), cs->val[target].slot, s->slot});
		return;
	}
	if (strcmp(s->type, "r") == 0) {
		log_real_missing(cs);
		return;
	}

	if (s->type[0] == 'f' && s->kind == kind_ptr) {	// a call
		// Points at the string, not the entry, so it stays good when resolving the arguments makes
		// the table grow.
		const char *sig = s->type;
		int opcode = 0;
		for (auto &f : signature_table)
			if (strcmp(sig, f.sig) == 0)
				opcode = f.opcode;
		if (opcode == 0) {
			LOGF("Function type '%s' not implemented in line %d: '%s'\n", sig, cs->line, cs->line_text);
			fail(cs);
			return;
		}
		if (strchr(sig, 'r') && cs->real_valid == 0) {
			log_real_missing(cs);
			return;
		}
		char types[8];
		// Drops the result letter and keeps 'f' for the function: "fddd" gives "fdd", matched
		// against the function name and its two operands from w[2] on. The call therefore carries
		// the function's pointer slot ahead of its arguments.
		snprintf(types, sizeof(types), "f%s", &sig[2]);
		int args[8];
		if (ksip_get_arguments(&w[2], nw - 2, types, args, cs) == 0)
			emit_with_target(cs, opcode, sig[1], target, args, (int) strlen(types));
		return;
	}

	LOGF("Unidentified '%s' in line %d: '%s'\n", opname, cs->line, cs->line_text);
	fail(cs);
}

// Compiles a return of ret_count values as doubles or reals, converting operands of another type.
// With a count of 3, "return a b c" uses op_ret_ddd; fewer words are an error and further ones are
// ignored.
static void compile_return(ksip_compstate_t *cs, char **w, int nw, int real)
{
	static const int ops_d[] = {op_ret_d, op_ret_dd, op_ret_ddd, op_ret_dddd};
	static const int ops_r[] = {op_ret_r, op_ret_rr, op_ret_rrr, op_ret_rrrr};
	char types[5] = {0};
	// Between 1 and 4 here: ksip_compile() sets the error flag for any other count, and then no
	// line is compiled.
	int n = cs->k.ret_count;
	for (int i = 0; i < n; i++)
		types[i] = real ? 'r' : 'd';
	int args[4];
	if (ksip_get_arguments(&w[1], nw - 1, types, args, cs))
		return;
	int words[5] = {real ? ops_r[n - 1] : ops_d[n - 1]};
	for (int i = 0; i < n; i++)
		words[1 + i] = cs->val[args[i]].slot;
	if (cs->error || words_fit(cs, words, n + 1) == 0)
		return;
	int at = alloc_opcode(cs, n + 1);
	if (at < 0)
		return;
	for (int i = 0; i <= n; i++)
		cs->op[at + i] = (int16) words[i];
	cs->has_return = 1;
}

static void compile_if(ksip_compstate_t *cs, char **w, int nw)
{
	if (nw < 4 || strcmp(w[2], "goto") != 0) {
		LOGF("Incorrect 'if <integer variable> goto <loc>' command in line %d: '%s'\n", cs->line, cs->line_text);
		fail(cs);
		return;
	}
	int var = ksip_find_value(w[1], cs);
	if (var < 0) {
		LOGF("Variable '%s' not found in line %d: '%s'\n", w[1], cs->line, cs->line_text);
		fail(cs);
		return;
	}
	// The type must be "i" by now, because operands of "if" aren't converted. An outside "pi"
	// variable qualifies once an earlier line has used it as a value or assigned to it.
	if (strcmp(cs->val[var].type, "i") != 0 || cs->val[var].kind != kind_i) {
		LOGF("Not an integer variable '%s' in line %d: '%s'\n", w[1], cs->line, cs->line_text);
		fail(cs);
		return;
	}
	// Creates the location, undefined, when the jump comes before its label, and finds it
	// otherwise.
	int label = ksip_add_value(w[3], NULL, "l", cs);
	if (label < 0 || strcmp(cs->val[label].type, "l") != 0 || cs->val[label].kind != kind_loc) {
		LOGF("Not a location '%s' in line %d: '%s'\n", w[3], cs->line, cs->line_text);
		fail(cs);
		return;
	}
	// Offsets count from the first word of the jump: a jump at word 100 back to a label at word 40
	// holds -60.
	int here = (int) cs->op_count, target = cs->loc[cs->val[label].slot];
	if (target >= 0)
		emit(cs, {op_jmp_cond, cs->val[var].slot, target - here});
	else {
		// The table index stands in until the label is defined
		emit(cs, {nop_jmp_cond, cs->val[var].slot, label});
		if (cs->error == 0)
			cs->unresolved++;
	}
}

// Defines the location named by word, which ends in ':', at the current end of the bytecode.
// compile_line() passes the first word alone, so anything after a label on its line is ignored.
static void compile_label(ksip_compstate_t *cs, const char *word)
{
	size_t len = strlen(word);
	char *name = (char *) wrmalloc(len);
	memcpy(name, word, len - 1);
	name[len - 1] = '\0';

	int here = (int) cs->op_count;
	int label = ksip_find_value(name, cs);
	// A name not seen before has no jumps waiting, since a forward jump would have entered it, so
	// no patching is needed.
	if (label < 0) {
		ksip_add_value(name, &here, "l", cs);
		free(name);
		return;
	}
	if (strcmp(cs->val[label].type, "l") != 0 || cs->val[label].kind != kind_loc) {
		LOGF("Not a location '%s' in line %d: '%s'\n", name, cs->line, cs->line_text);
		free(name);
		fail(cs);
		return;
	}
	free(name);
	// For a label defined twice, jumps compiled from now on go to the new place, while those
	// already emitted keep their offsets.
	cs->loc[cs->val[label].slot] = here;

	// Patch the forward jumps waiting for this label
	for (size_t pc = 0; pc < cs->op_count; ) {
		int opcode = cs->op[pc];
		// The bits above the low ten give the instruction's length in words, so 3 * 1024 + 5 =
		// 3077 is three words long. An opcode under 1024 would have length 0 and this loop would
		// never advance.
		if (opcode < 1024) {
			LOGF("op[%d] is %d\n", (int) pc, opcode);
			fail(cs);
			return;
		}
		// Position of the word that holds the label's table index: after the variable in a
		// conditional jump, right after the opcode in a plain one.
		int argw = opcode == nop_jmp_cond ? 2 : opcode == nop_jmp ? 1 : 0;
		if (argw && pc + argw < cs->op_count && cs->op[pc + argw] == label) {
			long offset = (long) here - (long) pc;
			if (offset > 32767) {
				LOGF("Jump of %ld words doesn't fit in 16 bits in line %d: '%s'\n", offset, cs->line, cs->line_text);
				fail(cs);
				return;
			}
			cs->op[pc] = (int16) (opcode == nop_jmp_cond ? op_jmp_cond : op_jmp);
			cs->op[pc + argw] = (int16) offset;
			cs->unresolved--;
		}
		pc += opcode >> 10;
	}
}

// Compiles "set0" and "inc1", which work on the variable in place. No conversion is made, so it
// must already be a double or an integer variable; reals and unconverted outside variables are
// refused.
static void compile_set0_inc1(ksip_compstate_t *cs, char **w, int nw, int is_set0)
{
	const char *cmd = is_set0 ? "set0" : "inc1";
	int var = nw >= 2 ? ksip_find_value(w[1], cs) : -1;
	if (var < 0) {
		LOGF("Value not found for command '%s' in line %d: '%s'\n", cmd, cs->line, cs->line_text);
		fail(cs);
		return;
	}
	const ksip_value_t *v = &cs->val[var];
	int is_d = strcmp(v->type, "d") == 0 && v->kind == kind_d, is_i = strcmp(v->type, "i") == 0 && v->kind == kind_i;
	if (!is_d && !is_i) {
		LOGF("Command '%s' can't use type '%s' in line %d: '%s'\n", cmd, v->type, cs->line, cs->line_text);
		fail(cs);
		return;
	}
	int opcode = is_set0 ? (is_d ? op_set0_d : op_set0_i) : (is_d ? op_inc1_d : op_inc1_i);
	emit(cs, {opcode, v->slot});
}

static int is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits s in place into whole words (however long); returns how many.
static int split_words(char *s, char ***words, size_t *as)
{
	// The words point into s, whose blanks become terminators, so they last until that buffer is
	// reused for the next line.
	int n = 0;
	while (1) {
		while (is_blank(*s))
			s++;
		if (*s == '\0')
			return n;
		*as = alloc_enough2((void **) words, n + 1, *as, sizeof(char *), 1.5);
		if (*as < (size_t) n + 1)
			return n;
		(*words)[n++] = s;
		while (*s && !is_blank(*s))
			s++;
		if (*s)
			*s++ = '\0';
	}
}

// Compiles one line, choosing the routine by its first words. scratch and words belong to the
// caller and are reused from line to line to save allocations.
static void compile_line(ksip_compstate_t *cs, const char *line, char **scratch, size_t *scratch_as, char ***words, size_t *words_as)
{
	size_t len = strlen(line);
	*scratch_as = alloc_enough2((void **) scratch, len + 1, *scratch_as, 1, 1.5);
	if (*scratch_as < len + 1) {
		fail(cs);
		return;
	}
	// The split works on a copy because cs->line_text points to the line itself, which messages
	// must still be able to print whole.
	memcpy(*scratch, line, len + 1);
	int nw = split_words(*scratch, words, words_as);
	char **w = *words;
	if (nw == 0)
		return;

	// Declaration prefixes: "d x = ..." declares x; the last prefix counts
	char decl = 0;
	// "d x = 1" has its "=" in third place, so "d" is stripped as a declaration and "x = 1"
	// remains. "d = 1" has it in second place and assigns to a variable called d.
	while (nw >= 3 && strcmp(w[2], "=") == 0 && (strcmp(w[0], "d") == 0 || strcmp(w[0], "i") == 0 || strcmp(w[0], "r") == 0)) {
		decl = w[0][0];
		w++;
		nw--;
	}
	if (decl == 'r' && cs->real_valid == 0) {
		LOGF("Real-type variable declaration without valid functions (ksip_real_functions_t) provided in ksip_compile()'s inputs\n");
		fail(cs);
		return;
	}

	size_t wlen = strlen(w[0]);
	// Order matters: labels come first, and the "=" test comes before the command words, so a
	// variable may bear the name of a command. A line that matches none of these emits nothing and
	// is no error.
	if (w[0][wlen - 1] == ':')
		compile_label(cs, w[0]);
	else if (nw >= 2 && strcmp(w[1], "=") == 0)
		compile_assignment(cs, w, nw, decl);
	else if (strcmp(w[0], "return") == 0)
		compile_return(cs, w, nw, 0);
	else if (strcmp(w[0], "return_real") == 0)
		compile_return(cs, w, nw, 1);
	else if (strcmp(w[0], "if") == 0)
		compile_if(cs, w, nw);
	else if (strcmp(w[0], "set0") == 0)
		compile_set0_inc1(cs, w, nw, 1);
	else if (strcmp(w[0], "inc1") == 0)
		compile_set0_inc1(cs, w, nw, 0);
}

// The lines of a text, split in place at "\n"; a final newline adds no line.
static char **split_lines(char *text, size_t *count, size_t *as)
{
	char **lines = NULL;
	*count = 0;
	*as = 0;
	// An empty text gives no lines and a NULL array, while an empty line in the middle counts:
	// "a\n\nb\n" gives three lines.
	if (*text == '\0')
		return NULL;
	for (char *p = text; ; ) {
		*as = alloc_enough2((void **) &lines, *count + 1, *as, sizeof(char *), 1.5);
		if (*as < *count + 1)
			return lines;
		lines[(*count)++] = p;
		char *nl = strchr(p, '\n');
		if (nl == NULL)
			break;
		*nl = '\0';
		p = nl + 1;
		if (*p == '\0')
			break;
	}
	return lines;
}

// Compares the whole first word, so a line starting with "expression" isn't taken for "expr".
static int first_word_is(const char *line, const char *word)
{
	while (is_blank(*line))
		line++;
	size_t n = strlen(word);
	return strncmp(line, word, n) == 0 && (line[n] == '\0' || is_blank(line[n]));
}

// Replaces each "expr NAME = EXPRESSION" line by the listing of the expression.
static char **expand_expr_lines(ksip_compstate_t *cs, char **lines, size_t *count, size_t *as, char ***owned, size_t *owned_count)
{
	size_t owned_as = 0;
	for (size_t i = 0; i < *count && cs->error == 0; i++) {
		if (first_word_is(lines[i], "expr") == 0)
			continue;
		// Lines are numbered from 0. Numbers logged here and later count the lines already
		// expanded above, so they can exceed those of the listing given.
		cs->line = (int) i;
		cs->line_text = lines[i];
		const char *p = strstr(lines[i], "expr") + 4;
		// The first '=' ends the name; a later one belongs to the expression.
		const char *eq = strchr(p, '=');
		if (eq == NULL) {
			LOGF("Malformed expression in line %d: '%s'\n", (int) i, lines[i]);
			fail(cs);
			break;
		}
		while (is_blank(*p))
			p++;
		size_t name_len = eq - p;
		while (name_len && is_blank(p[name_len - 1]))
			name_len--;
		char *name = (char *) wrmalloc(name_len + 1);
		memcpy(name, p, name_len);
		name[name_len] = '\0';
		const char *expr = eq + 1;
		while (is_blank(*expr))
			expr++;

		buffer_t listing = {};
		expression_to_ksip_listing(&listing, expr, "", "exprd_", name, 0, cs->log, 0);
		free(name);
		// An empty listing is the sign that the expression failed. The line is then named in a
		// message of its own, since the generator isn't given its number.
		if (listing.len == 0) {
			free_buf(&listing);
			LOGF("%sThe above error comes from the expression in line %d: '%s'\n", RED, (int) i, lines[i]);
			fail(cs);
			break;
		}

		size_t gen_count, gen_as;
		char **gen = split_lines(listing.buf, &gen_count, &gen_as);
		owned_as = alloc_enough2((void **) owned, *owned_count + 1, owned_as, sizeof(char *), 1.5);
		(*owned)[(*owned_count)++] = listing.buf;	// the generated lines live until the end of compilation

		*as = alloc_enough2((void **) &lines, *count + gen_count, *as, sizeof(char *), 1.5);
		if (*as < *count + gen_count) {
			free(gen);
			fail(cs);
			break;
		}
		memmove(&lines[i + gen_count], &lines[i + 1], (*count - i - 1) * sizeof(char *));
		memcpy(&lines[i], gen, gen_count * sizeof(char *));
		*count += gen_count - 1;
		free(gen);
		// the generated lines hold no "expr" line, so scanning goes on after them
		i += gen_count - 1;
	}
	return lines;
}

// Returns the program by value, and its arrays pass to the caller. Compile errors are told by
// valid being 0, with the details in the log, so valid must be checked before the results are
// used.
ksip_t ksip_compile(const char *listing, const ksip_input_t *inputs, int input_count, int ret_count, buffer_t *log)
{
	ksip_compstate_t state, *cs = &state;
	memset(cs, 0, sizeof(*cs));
	cs->log = log;
	cs->inputs = inputs;
	cs->input_count = inputs ? input_count : 0;
	cs->line_text = "";

	if (ret_count < 1 || ret_count > 4) {
		LOGF("Return count %d outside 1 to 4 in ksip_compile()\n", ret_count);
		// A usable count lets the allocations below go ahead; the error flag already keeps the
		// lines from being compiled.
		ret_count = 1;
		fail(cs);
	}
	cs->k.ret_count = ret_count;

	// Registers, then the inputs, then the real registers when a real type came with them
	char name[16];
	// Registers are ordinary entries, so a listing can name them, but a later command may
	// overwrite them. Entered before the inputs, they keep their names and types: an input called
	// rd0 would be ignored.
	for (int i = 0; i < 8; i++) {
		snprintf(name, sizeof(name), "rd%d", i);
		cs->reg_d[i] = ksip_add_value(name, NULL, "d", cs);
	}
	for (int i = 0; i < 8; i++) {
		snprintf(name, sizeof(name), "ri%d", i);
		cs->reg_i[i] = ksip_add_value(name, NULL, "i", cs);
	}
	// Inputs are entered in order, so "ksip_real_functions" must come before any "r" input, which
	// would otherwise get no slot. The real registers wait until after this loop because their
	// size comes from that table.
	for (int i = 0; i < cs->input_count; i++)
		ksip_add_value(inputs[i].name, inputs[i].pointer, inputs[i].type, cs);
	if (cs->real_valid)
		for (int i = 0; i < 8; i++) {
			snprintf(name, sizeof(name), "rr%d", i);
			cs->reg_r[i] = ksip_add_value(name, NULL, "r", cs);
		}

	cs->k.ret_d = (double *) wrcalloc(ret_count, sizeof(double));
	if (cs->real_valid) {
		cs->k.ret_r = (uint8 *) wrcalloc(ret_count, cs->k.rf.size);
		if (cs->k.rf.init)
			for (int i = 0; i < ret_count; i++)
				cs->k.rf.init(&cs->k.ret_r[(size_t) i * cs->k.rf.size]);
	}

	char *text = strdup(listing ? listing : "");
	size_t line_count = 0, lines_as = 0, owned_count = 0;
	char **owned = NULL;
	char **lines = split_lines(text, &line_count, &lines_as);
	lines = expand_expr_lines(cs, lines, &line_count, &lines_as, &owned, &owned_count);

	char *scratch = NULL, **words = NULL;
	size_t scratch_as = 0, words_as = 0;
	for (size_t i = 0; i < line_count && cs->error == 0; i++) {
		cs->line = (int) i;
		cs->line_text = lines[i];
		compile_line(cs, lines[i], &scratch, &scratch_as, &words, &words_as);
	}

	if (cs->error == 0) {
		cs->k.valid = 1;
		// An "if x goto end" with no "end:" line leaves a placeholder in the bytecode, so the
		// program must not count as valid.
		if (cs->unresolved) {
			LOGF("There are %d unresolved forward jumps\n", cs->unresolved);
			cs->k.valid = 0;
		}
		if (cs->has_return == 0) {
			LOGF("The 'return' command is missing or invalid\n");
			cs->k.valid = 0;
		}
	}
	cs->k.vr_count = (int) cs->vr_count;

	// Every program ends with op_end, failed or not
	int at = alloc_opcode(cs, 1);
	if (at >= 0)
		cs->op[at] = op_end;
	else {
		// Not even one word could be added, so the bytecode is replaced by a program that ends at
		// once.
		cs->k.valid = 0;
		free(cs->op);
		cs->op = (int16 *) wrcalloc(1, sizeof(int16));
		cs->op[0] = op_end;
	}
	cs->k.op = cs->op;

	free(scratch);
	free(words);
	// Frees the array alone: the lines lie inside text and the generated buffers, which are
	// released separately.
	free(lines);
	free(text);
	for (size_t i = 0; i < owned_count; i++)
		free(owned[i]);
	free(owned);
	for (size_t i = 0; i < cs->val_count; i++) {
		free(cs->val[i].name);
		free(cs->val[i].type);
	}
	free(cs->val);
	free(cs->loc);
	free(cs->hash_index);
	return cs->k;
}

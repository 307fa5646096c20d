/*
 * Turns an infix expression into a listing program in two stages. The first cuts the text into an
 * array of symbols, pairs the brackets and inserts implied multiplications. The second reduces
 * that array from the deepest bracket level outwards, printing a line for an operation or call and
 * leaving a numbered temporary in its place, until one symbol remains. Symbols refer to each other
 * by index, so the array keeps its layout while the reduction runs. A syntax error empties the
 * output, and text allocated for a dozenal number has one owning symbol at a time.
 */
#include "support/interpreter/expression_to_listing.h"
#include "support/interpreter/interpreter.h"
#include <cstring>
#include <cstdlib>
#include <cmath>
#include "support/memory/alloc.h"
#include "support/general/wrappers.h"

#define RED "\xEE\x80\x83"	// U+E003 and U+E009, the red and grey text colour codes of drawn text
#define GREY "\xEE\x80\x89"

enum { max_run = 32 };	// longest operator run and name read as one symbol

// ASCII classes, whatever the process locale says about other bytes
static int is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int is_digit(char c) { return c >= '0' && c <= '9'; }
static int is_alnum(char c) { return is_alpha(c) || is_digit(c); }
static int is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The NUL is excluded first because strchr also finds the terminator, which would let an operator
// run go past the end of the text.
static int is_op_char(char c) { return c && strchr("-+*/%^=<>!", c) != NULL; }

// Appends a zeroed symbol, with match and reg at -1 because 0 is a valid index and temporary
// number. The array may move as it grows, so symbol pointers obtained earlier are void after this
// call; indices stay good.
static ksip_symbol_t *new_symbol(ksip_symbol_t **sym, size_t *count, size_t *alloc, int depth)
{
	*alloc = alloc_enough2((void **) sym, *count + 1, *alloc, sizeof(ksip_symbol_t), 2.);
	if (*alloc < *count + 1)
		return NULL;
	ksip_symbol_t *s = &(*sym)[(*count)++];
	memset(s, 0, sizeof(*s));
	s->depth = depth;
	s->match = -1;
	s->reg = -1;
	return s;
}

void free_symbol_list(ksip_symbol_t *sym, size_t count)
{
	if (sym == NULL)
		return;
	for (size_t i = 0; i < count; i++)
		if (sym[i].text_owned)
			free((void *) sym[i].text);
	free(sym);
}

// "a;b;c" read as a number: the text a+b/12+c/144 of the dozenal places after the first number.
// Returns the end of what was read; *text is the owned rewritten text, or NULL when there are no places.
static const char *read_dozenal(const char *start, const char *end, char **text)
{
	*text = NULL;
	// The blank is tested here because strtod skips leading blanks and would read "1; 2" like
	// "1;2".
	if (end[0] != ';' || end[1] == '\0' || is_space(end[1]))
		return end;

	buffer_t b = {};
	bufprintf(&b, "%.*s", (int) (end - start), start);
	int k = 1;
	while (end[0] == ';' && end[1] != '\0' && !is_space(end[1])) {
		char *gend;
		ksip_strtod(&end[1], &gend);
		if (gend == &end[1])
			break;
		// 12^k as an integer while it is exact in 64 bits; beyond, a double (inf far out, whose places weigh 0)
		if (k <= 17) {
			// 12^17 is about 2.2e18 and fits in 64 bits; 12^18, about 2.7e19, does not. The text
			// 1;6;3 comes out as 1+6/12+3/144.
			uint64 p = 1;
			for (int i = 0; i < k; i++)
				p *= 12;
			bufprintf(&b, "+%.*s/%llu", (int) (gend - &end[1]), &end[1], (unsigned long long) p);
		} else
			bufprintf(&b, "+%.*s/%.17g", (int) (gend - &end[1]), &end[1], pow(12., k));
		end = gend;
		k++;
	}
	if (k == 1) {
		free_buf(&b);
		return end;
	}
	*text = b.buf;
	return end;
}

ksip_symbol_t *expression_to_symbol_list(const char *expr, buffer_t *log, int verbose, int *max_depth, size_t *count, size_t *alloc)
{
	ksip_symbol_t *sym = NULL;
	int *stack = NULL;	// opening brackets still waiting for their partner
	size_t stack_count = 0, stack_as = 0, n = 0;
	// after_operand decides how + and - are read: as a binary operator when it is 1, as a leading
	// sign at the start or after an operator, comma or opening bracket.
	int depth = 0, after_operand = 0, error = 0;
	const char *p = expr ? expr : "";

	*count = 0;
	*alloc = 0;

	while (error == 0) {
		while (is_space(*p))
			p++;
		if (*p == '\0')
			break;

		ksip_symbol_t *s = new_symbol(&sym, &n, alloc, depth);
		if (s == NULL) {
			error = 1;
			break;
		}
		if (depth > *max_depth)
			*max_depth = depth;
		s->text = p;
		char c = *p;

		// Operators are looked for before numbers because strtod accepts a sign: "2-3" would be
		// read as 2 and -3, and the implied multiplication would give -6.
		if (!is_alnum(c)) {
			if (after_operand) {
				int run = 0;
				while (run < max_run && is_op_char(p[run]))
					run++;
				if (run) {
					s->type = ksip_sym_operator;
					// A comparison takes the whole run, so "<=" stays one symbol. A plus or minus
					// takes one character, which leaves the second sign of "2--3" to be read as a
					// leading sign in the next round.
					if (c == '!' || c == '<' || c == '=' || c == '>') {
						s->precedence = 1;
						s->len = run;
					} else if (c == '*' || c == '/' || c == '%') {
						s->precedence = 3;
						s->len = 1;
					} else if (c == '+' || c == '-') {
						s->precedence = 2;
						s->len = 1;
					} else {	// '^'
						s->precedence = 5;
						s->len = (p[1] == '-' || p[1] == '+') ? 2 : 1;
					}
					if (verbose)
						bufprintf(log, "Operator %.*s, %d chars\n", run, p, s->len);
					p += s->len;
					after_operand = 0;
					continue;
				}
				if (c == ',') {
					s->type = ksip_sym_comma;
					s->len = 1;
					if (verbose)
						bufprintf(log, "Comma\n");
					p++;
					after_operand = 0;
					continue;
				}
			} else if (c == '-' || c == '+') {
				// A leading sign: 0 and an operator that binds tighter than * and /
				s->type = ksip_sym_value;
				// With precedence 4, the sign in "2*-3" reduces first, 0 - 3 = -3, and the product
				// is -6, while "-2^2" is 0 - 4 = -4. The 0 is completed before the next new_symbol
				// call, which may move the array.
				s->text = "0";
				s->len = 1;
				s = new_symbol(&sym, &n, alloc, depth);
				if (s == NULL) {
					error = 1;
					break;
				}
				s->type = ksip_sym_operator;
				s->text = p;
				s->len = 1;
				s->precedence = 4;
				if (verbose)
					bufprintf(log, "Operator %c, 1 chars\n", c);
				p++;
				continue;
			}
		}

		char *end;
		ksip_strtod(p, &end);
		if (end > p) {
			char *text;
			const char *stop = read_dozenal(p, end, &text);
			s->type = ksip_sym_value;
			s->starts_operand = s->ends_operand = 1;
			if (text) {
				s->text = text;
				s->text_owned = 1;
				s->len = (int) strlen(text);
			} else
				s->len = (int) (stop - p);
			if (verbose)
				bufprintf(log, "Value, %d chars\n", (int) (stop - p));
			p = stop;
			after_operand = 1;
			continue;
		}

		if (is_alpha(c)) {
			int run = 0;
			while (run < max_run && (is_alnum(p[run]) || p[run] == '_' || p[run] == '.'))
				run++;
			s->len = run;
			// The bracket must follow the name at once: "f (x)" is the variable f times x. A
			// function name does not end an operand, or a "*" would be put between it and its
			// bracket.
			s->type = p[run] == '(' ? ksip_sym_function : ksip_sym_variable;
			s->starts_operand = 1;
			s->ends_operand = s->type == ksip_sym_variable;
			if (verbose)
				bufprintf(log, "%s named '%.*s', %d chars\n", s->type == ksip_sym_function ? "Function" : "Variable", run, p, run);
			p += run;
			after_operand = 1;
			continue;
		}

		// The bracket messages report this index, which counts symbols, not characters.
		int index = (int) n - 1;
		s->len = 1;
		if (c == ')') {
			if (stack_count == 0) {
				bufprintf(log, "%sUnmatched ')' at position %d%s\n", RED, index, GREY);
				error = 1;
				break;
			}
			int partner = stack[--stack_count];
			s->type = ksip_sym_close;
			s->ends_operand = 1;
			s->match = partner;
			sym[partner].match = index;
			if (sym[partner].type == ksip_sym_func_open) {
				s->type = ksip_sym_func_close;
				// The function name stands just before its bracket. It gets the closing index too,
				// so that the reduction can find the end of the arguments from the name.
				sym[partner - 1].match = index;
			}
			if (verbose)
				bufprintf(log, s->type == ksip_sym_func_close ? "Function bracket close\n" : "Bracket close\n");
			depth--;
			after_operand = 1;
			p++;
			continue;
		}
		if (c == '(') {
			if (index > 0 && sym[index - 1].type == ksip_sym_function)
				s->type = ksip_sym_func_open;
			else {
				s->type = ksip_sym_open;
				s->starts_operand = 1;
			}
			if (verbose)
				bufprintf(log, s->type == ksip_sym_func_open ? "Function bracket open\n" : "Bracket open\n");
			stack_as = alloc_enough2((void **) &stack, stack_count + 1, stack_as, sizeof(int), 2.);
			if (stack_as < stack_count + 1) {
				error = 1;
				break;
			}
			stack[stack_count++] = index;
			depth++;
			after_operand = 0;
			p++;
			continue;
		}

		if ((unsigned char) c >= 128)
			bufprintf(log, "%sCharacter 0x%x unidentified%s\n", RED, (unsigned) (int) (signed char) c, GREY);
		else
			bufprintf(log, "%sCharacter '%c' (0x%x) unidentified%s\n", RED, c, (unsigned) c, GREY);
		error = 1;
	}

	if (error == 0 && stack_count) {
		bufprintf(log, "%sUnmatched '(' at position %d%s\n", RED, stack[0], GREY);
		error = 1;
	}
	free(stack);
	if (error || n == 0) {
		free_symbol_list(sym, n);
		*alloc = 0;
		return NULL;
	}

	// Implied multiplication between an operand's end and the next one's start
	size_t extra = 0;
	for (size_t i = 0; i + 1 < n; i++)
		extra += sym[i].ends_operand && sym[i + 1].starts_operand;
	if (extra) {
		size_t total = n + extra;
		ksip_symbol_t *out = (ksip_symbol_t *) wrcalloc(total, sizeof(ksip_symbol_t));
		int *map = (int *) wrmalloc(n * sizeof(int));
		size_t j = 0;
		for (size_t i = 0; i < n; i++) {
			// Inserting symbols shifts the later ones, so map keeps each new index for correcting
			// the match fields. In "2(x)" the closing bracket moves from 3 to 4.
			map[i] = (int) j;
			out[j++] = sym[i];
			if (i + 1 < n && sym[i].ends_operand && sym[i + 1].starts_operand) {
				ksip_symbol_t *m = &out[j++];
				m->type = ksip_sym_operator;
				// The right-hand symbol gives the depth, since a closing bracket carries the depth
				// inside it. In "(a)(b)" the product belongs to depth 0, but the first closing
				// bracket has depth 1.
				m->depth = sym[i + 1].depth;
				m->match = -1;
				m->reg = -1;
				m->precedence = 3;
				m->text = "*";
				m->len = 1;
				if (verbose)
					bufprintf(log, "Implied '*' operator added\n");
			}
		}
		for (size_t i = 0; i < total; i++)
			if (out[i].type != ksip_sym_operator && out[i].match >= 0)
				out[i].match = map[out[i].match];
		free(map);
		// Only the array is freed: the owned texts now belong to the copies.
		free(sym);
		sym = out;
		n = total;
		*alloc = total;
	}

	*count = n;
	return sym;
}

int find_res_taken(int *map, int n)
{
	for (int i = 0; i < n; i++)
		if (map[i] == 0) {
			map[i] = 1;
			return i;
		}
	return -1;
}

void print_any_var(buffer_t *out, const ksip_symbol_t *s, const char *reg_prefix)
{
	// Commas print nothing, so the arguments of "min(a, b)" come out as " a b".
	switch (s->type) {
		case ksip_sym_value:
		case ksip_sym_variable:
			bufprintf(out, " %.*s", s->len, s->text);
			break;
		case ksip_sym_temp_d:
			bufprintf(out, " %sv%d", reg_prefix, s->reg);
			break;
		case ksip_sym_temp_i:
			bufprintf(out, " %si%d", reg_prefix, s->reg);
			break;
	}
}

// Temporaries in use: taking one gives the lowest free number, as a scan of a
// taken-map would, through a min-heap of released numbers above nothing but a
// high-water mark, so long expressions stay fast.
struct temp_pool_t {
	// Numbers in the heap are below high, so a released number is used again before a new one is
	// opened.
	int *heap;
	size_t count, as;
	int high;
};

static int temp_take(temp_pool_t *t)
{
	if (t->count == 0)
		return t->high++;
	// The last element refills the hole at the top, smaller children moving up until it fits: {0,
	// 2, 1} returns 0 and leaves {1, 2}.
	int top = t->heap[0], last = t->heap[--t->count];
	size_t i = 0;
	while (1) {
		size_t c = 2 * i + 1;
		if (c >= t->count)
			break;
		if (c + 1 < t->count && t->heap[c + 1] < t->heap[c])
			c++;
		if (t->heap[c] >= last)
			break;
		t->heap[i] = t->heap[c];
		i = c;
	}
	if (t->count)
		t->heap[i] = last;
	return top;
}

static void temp_release(temp_pool_t *t, int v)
{
	t->as = alloc_enough2((void **) &t->heap, t->count + 1, t->as, sizeof(int), 2.);
	// When the heap cannot grow, the number is just not reused, which costs one more temporary.
	if (t->as < t->count + 1)
		return;
	size_t i = t->count++;
	while (i > 0 && t->heap[(i - 1) / 2] > v) {
		t->heap[i] = t->heap[(i - 1) / 2];
		i = (i - 1) / 2;
	}
	t->heap[i] = v;
}

// A row with cmp set yields an integer temporary and has its own text printed between the
// operands, as in "i i0 = cmp a < b".
static const struct { const char *text; const char *op; const char *op_real; int cmp; } operator_table[] = {
	{"==", "cmp", "cmpr", 1}, {"<", "cmp", "cmpr", 1}, {">", "cmp", "cmpr", 1},
	{"<=", "cmp", "cmpr", 1}, {">=", "cmp", "cmpr", 1}, {"!=", "cmp", "cmpr", 1},
	{"+", "add", "add", 0}, {"-", "sub", "sub", 0}, {"*", "mul", "mul", 0}, {"/", "div", "div", 0},
	{"%", "mod", "mod", 0}, {"^", "pow", "pow", 0}, {"^-", "pow", "pow", 0}, {"^+", "pow", "pow", 0},
};

static int is_operand(const ksip_symbol_t *s)
{
	return s->type == ksip_sym_value || s->type == ksip_sym_variable || s->type == ksip_sym_temp_d || s->type == ksip_sym_temp_i;
}

// The reduction works on a linked list over the symbol array, so removing symbols costs nothing
// and indices (and so the brackets' match fields) never move.
struct reducer_t {
	ksip_symbol_t *sym;
	// Both hold -1 at the ends of the list and -2 for a removed symbol.
	int *prev, *next;
	size_t alive;
	temp_pool_t td, ti;
};

static void unlink_sym(reducer_t *r, int i)
{
	if (r->prev[i] >= 0)
		r->next[r->prev[i]] = r->next[i];
	if (r->next[i] >= 0)
		r->prev[r->next[i]] = r->prev[i];
	r->prev[i] = r->next[i] = -2;
	r->alive--;
}

static void release_temp(reducer_t *r, const ksip_symbol_t *s)
{
	if (s->type == ksip_sym_temp_d)
		temp_release(&r->td, s->reg);
	else if (s->type == ksip_sym_temp_i)
		temp_release(&r->ti, s->reg);
}

buffer_t *expression_to_ksip_listing(buffer_t *out, const char *expr, const char *func_suffix, const char *reg_prefix,
	const char *result_name, int real_mode, buffer_t *log, int verbose)
{
	if (out == NULL)
		return NULL;
	clear_buf(out);
	if (func_suffix == NULL)
		func_suffix = "";
	if (reg_prefix == NULL)
		reg_prefix = "";

	int max_depth = 0;
	size_t n = 0, alloc = 0;
	ksip_symbol_t *sym = expression_to_symbol_list(expr, log, verbose, &max_depth, &n, &alloc);
	if (sym == NULL) {
		free_buf(out);
		return out;
	}

	reducer_t R = {}, *r = &R;
	r->sym = sym;
	r->prev = (int *) wrmalloc(n * sizeof(int));
	r->next = (int *) wrmalloc(n * sizeof(int));
	for (size_t i = 0; i < n; i++) {
		r->prev[i] = (int) i - 1;
		r->next[i] = i + 1 < n ? (int) i + 1 : -1;
	}
	r->alive = n;

	// Symbols grouped by depth (stable, so in index order within a depth)
	int depths = max_depth + 1;
	// Counting sort: the symbols of depth d lie in by_depth from start[d] up to start[d + 1]. For
	// "2*(1+x)" the depths are 0 0 0 1 1 1 1 and start becomes 0, 3, 7.
	size_t *start = (size_t *) wrcalloc(depths + 1, sizeof(size_t));
	int *by_depth = (int *) wrmalloc(n * sizeof(int));
	int *ops = (int *) wrmalloc(n * sizeof(int));
	for (size_t i = 0; i < n; i++)
		start[sym[i].depth + 1]++;
	for (int d = 0; d < depths; d++)
		start[d + 1] += start[d];
	{
		size_t *fill = (size_t *) wrmalloc(depths * sizeof(size_t));
		memcpy(fill, start, depths * sizeof(size_t));
		for (size_t i = 0; i < n; i++)
			by_depth[fill[sym[i].depth]++] = (int) i;
		free(fill);
	}

	char decl = real_mode ? 'r' : 'd';
	int error = 0, assigned = 0;

	// A bracket or function name at depth d has its contents at d + 1, which the round before has
	// reduced to operands and commas. Within a level, calls and brackets come first because they
	// supply the operands of its operators.
	for (int d = max_depth; d >= 0 && error == 0; d--) {
		// a. Calls and brackets, last to first
		for (size_t k = start[d + 1]; k > start[d] && error == 0; k--) {
			int i = by_depth[k - 1];
			ksip_symbol_t *s = &sym[i];
			if (r->prev[i] == -2)
				continue;

			if (s->type == ksip_sym_function) {
				int open = r->next[i], close = s->match;
				if (open < 0 || close < 0) {
					bufprintf(log, "%sFunction '%.*s' has no brackets.%s\n", RED, s->len, s->text, GREY);
					error = 1;
					break;
				}
				// The arguments' temporaries are given back before the result takes one, so the
				// result can reuse the lowest of them, as in "d v0 = min v0 3". The symbols keep
				// their reg until the line is printed.
				for (int x = r->next[open]; x != close && x >= 0; x = r->next[x])
					release_temp(r, &sym[x]);
				int t = temp_take(&r->td);
				// At depth 0, four symbols are a name, two brackets and one argument: the call is
				// the whole expression and can write to result_name itself. With two arguments
				// there are six, so the value goes through a temporary and is assigned at the end.
				if (result_name && d == 0 && r->alive <= 4) {
					bufprintf(out, "%s = %.*s%s", result_name, s->len, s->text, func_suffix);
					assigned = 1;
				} else
					bufprintf(out, "%c %sv%d = %.*s%s", decl, reg_prefix, t, s->len, s->text, func_suffix);
				for (int x = r->next[open]; x != close && x >= 0; x = r->next[x])
					print_any_var(out, &sym[x], reg_prefix);
				bufprintf(out, "\n");
				for (int x = r->next[open]; x != close && x >= 0; ) {
					int nx = r->next[x];
					unlink_sym(r, x);
					x = nx;
				}
				unlink_sym(r, open);
				unlink_sym(r, close);
				if (s->text_owned)
					free((void *) s->text);
				s->type = ksip_sym_temp_d;
				s->reg = t;
				s->text_owned = 0;
				s->starts_operand = s->ends_operand = 1;
			} else if (s->type == ksip_sym_open) {
				int close = s->match, inner = r->next[i];
				// Exactly one symbol must be left inside: "()" and "(1, 2)" both fail here.
				if (close < 0 || inner < 0 || inner == close || r->next[inner] != close) {
					const ksip_symbol_t *c = close >= 0 ? &sym[close] : s;
					bufprintf(log, "%sBracket '%.*s' doesn't reduce to one symbol, an operator must be missing.%s\n",
						RED, (int) (c->text + c->len - s->text), s->text, GREY);
					error = 1;
					break;
				}
				// The opening bracket takes over the value inside it and so stands in the list as
				// an operand. Ownership of the text moves along; leaving the inner flag set would
				// free it twice.
				ksip_symbol_t *in = &sym[inner];
				s->type = in->type;
				s->reg = in->reg;
				s->text = in->text;
				s->len = in->len;
				s->text_owned = in->text_owned;
				in->text_owned = 0;
				s->starts_operand = s->ends_operand = 1;
				unlink_sym(r, inner);
				unlink_sym(r, close);
			}
		}
		if (error)
			break;

		// b. Operators by precedence: powers and leading signs from the right, everything else
		// from the left. A leading sign's left operand is its own 0, so in "--1" the signs must
		// reduce from the right: from the left the first would take the second's 0 and give -1.
		size_t op_count = 0;
		for (int prec = 5; prec >= 1; prec--) {
			size_t first = op_count;
			for (size_t k = start[d]; k < start[d + 1]; k++) {
				int i = by_depth[k];
				if (sym[i].type == ksip_sym_operator && sym[i].precedence == prec)
					ops[op_count++] = i;
			}
			// The indices were gathered from left to right, so turning the group round makes the
			// rightmost reduce first: 2^3^2 is 2^9 = 512, not 8^2 = 64.
			if (prec >= 4)
				for (size_t a = first, b = op_count; a + 1 < b; a++, b--) {
					int tmp = ops[a];
					ops[a] = ops[b - 1];
					ops[b - 1] = tmp;
				}
		}

		for (size_t k = 0; k < op_count && error == 0; k++) {
			int o = ops[k];
			ksip_symbol_t *s = &sym[o];
			// Neighbours are looked up now because earlier reductions have changed them. In
			// "1+2*3" the product is stored in the symbol of the 2, which is the right neighbour
			// of the +.
			int right = r->next[o], left = r->prev[o];
			if (right < 0 || !is_operand(&sym[right])) {
				bufprintf(log, "%sOperator '%.*s' is the final symbol.%s\n", RED, s->len, s->text, GREY);
				error = 1;
				break;
			}
			if (left < 0 || !is_operand(&sym[left])) {
				bufprintf(log, "%sOperator '%.*s' has no left operand.%s\n", RED, s->len, s->text, GREY);
				error = 1;
				break;
			}

			int entry = -1;
			// Length and text must both match, or "<" could pass for "<=".
			for (int e = 0; e < (int) (sizeof(operator_table) / sizeof(operator_table[0])); e++)
				if ((int) strlen(operator_table[e].text) == s->len && strncmp(operator_table[e].text, s->text, s->len) == 0)
					entry = e;
			int is_cmp = entry >= 0 && operator_table[entry].cmp;

			// For "(1+2)*(3+4)" the sums are in v0 and v1; both are given back, the lowest is
			// taken again and the line is "d v0 = mul v0 v1". Comparisons number their results
			// from the separate integer pool.
			release_temp(r, &sym[left]);
			release_temp(r, &sym[right]);
			int t = temp_take(is_cmp ? &r->ti : &r->td);

			if (s->len == 2 && s->text[0] == '^') {	// ^- and ^+: the exponent's sign first
				int u = temp_take(&r->td);
				bufprintf(out, "%c %sv%d = %s%s 0", decl, reg_prefix, u, s->text[1] == '-' ? "sub" : "add", func_suffix);
				print_any_var(out, &sym[right], reg_prefix);
				bufprintf(out, "\n");
				ksip_symbol_t *rs = &sym[right];
				if (rs->text_owned)
					free((void *) rs->text);
				rs->text_owned = 0;
				rs->type = ksip_sym_temp_d;
				rs->reg = u;
				temp_release(&r->td, u);
			}

			// An operator missing from the table gets a name no symbol table can hold, so compiling fails
			char unknown[max_run + 2];
			const char *opname = unknown;
			if (entry >= 0)
				opname = real_mode ? operator_table[entry].op_real : operator_table[entry].op;
			else
				snprintf(unknown, sizeof(unknown), "?%.*s", s->len, s->text);

			// Three symbols left at depth 0 are this operator and its operands, so this is the
			// last operation and needs no temporary for its value.
			if (result_name && d == 0 && r->alive <= 3) {
				bufprintf(out, "%s = %s%s", result_name, opname, is_cmp ? "" : func_suffix);
				assigned = 1;
			} else if (is_cmp)
				bufprintf(out, "i %si%d = %s", reg_prefix, t, opname);
			else
				bufprintf(out, "%c %sv%d = %s%s", decl, reg_prefix, t, opname, func_suffix);
			print_any_var(out, &sym[left], reg_prefix);
			if (is_cmp)
				bufprintf(out, " %.*s", s->len, s->text);
			print_any_var(out, &sym[right], reg_prefix);
			bufprintf(out, "\n");

			unlink_sym(r, o);
			// The operand has been printed, so its owned text can go; the cleared flag keeps
			// free_symbol_list from freeing it again.
			if (sym[right].text_owned)
				free((void *) sym[right].text);
			sym[right].text_owned = 0;
			unlink_sym(r, right);
			ksip_symbol_t *ls = &sym[left];
			if (ls->text_owned)
				free((void *) ls->text);
			ls->text_owned = 0;
			ls->type = is_cmp ? ksip_sym_temp_i : ksip_sym_temp_d;
			ls->reg = t;
			ls->starts_operand = ls->ends_operand = 1;
		}
	}

	if (error == 0) {
		// A comma outside a call is caught here: "1, 2" has no operator to reduce and leaves 3
		// symbols.
		if (r->alive != 1) {
			bufprintf(log, "%s%d symbols remain instead of the expected 1.%s\n", RED, (int) r->alive, GREY);
			error = 1;
		} else {
			int last = 0;
			while (r->prev[last] == -2)
				last++;
			if (result_name == NULL) {
				bufprintf(out, "%s", real_mode ? "return_real" : "return");
				print_any_var(out, &sym[last], reg_prefix);
				bufprintf(out, "\n");
			} else if (assigned == 0) {
				// Needed when no operation wrote to result_name directly: for a lone value, or
				// when the value came out of a bracket or a call with several arguments.
				bufprintf(out, "%s =", result_name);
				print_any_var(out, &sym[last], reg_prefix);
				bufprintf(out, "\n");
			}
		}
	}

	free(r->prev);
	free(r->next);
	free(r->td.heap);
	free(r->ti.heap);
	free(start);
	free(by_depth);
	free(ops);
	free_symbol_list(sym, n);
	if (error)
		free_buf(out);
	return out;
}

// decompilation.h: bytecode as readable text, for debugging programs.
// Each instruction prints as its name, then its operand words, one line each:
//	op_ret_d	    16	
//	op_end	
#pragma once
#include "support/interpreter/interpreter.h"
#include "support/memory/buffer.h"

const char *ksip_get_op_name(int opcode);	// the opcode's or group marker's name, or "Unknown op"
buffer_t *ksip_decompile(buffer_t *out, const ksip_t *k);	// empties out (keeping its block), prints k up to op_end; returns out

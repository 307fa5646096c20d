// sound_bytes.h: the little and big-endian header fields of the WAV and AIFF
// readers and writers, for their files only (sound_files.h leaves it out, so
// these short names stay out of every caller's way).
//
//	uint32 size = rd_le32(&chunk[4]);	// the caller has checked that the 4 bytes are there
//	wr_be16(&header[32], channels);
#pragma once
#include "support/general/int_types.h"

static inline uint32 rd_le16(const uint8 *p) { return p[0] | (uint32) p[1] << 8; }
static inline uint32 rd_le32(const uint8 *p) { return p[0] | (uint32) p[1] << 8 | (uint32) p[2] << 16 | (uint32) p[3] << 24; }
static inline uint32 rd_be16(const uint8 *p) { return (uint32) p[0] << 8 | p[1]; }
static inline uint32 rd_be32(const uint8 *p) { return (uint32) p[0] << 24 | (uint32) p[1] << 16 | (uint32) p[2] << 8 | p[3]; }
static inline void wr_le16(uint8 *p, uint32 v) { p[0] = v; p[1] = v >> 8; }
static inline void wr_le32(uint8 *p, uint32 v) { p[0] = v; p[1] = v >> 8; p[2] = v >> 16; p[3] = v >> 24; }
static inline void wr_be16(uint8 *p, uint32 v) { p[0] = v >> 8; p[1] = v; }
static inline void wr_be32(uint8 *p, uint32 v) { p[0] = v >> 24; p[1] = v >> 16; p[2] = v >> 8; p[3] = v; }

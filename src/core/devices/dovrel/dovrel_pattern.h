#pragma once

// What the step sequencer's grids show of a pattern's record and what a tap stores, the note
// names of their labels, and the three sequencer blocks of a record as the one write each is
// sent as. Nothing here talks to the device.

#include "core/devices/dovrel/dovrel_data.h"

#include <QString>
#include <array>
#include <cstdint>

namespace quirrel::dovrel_pattern {

inline constexpr int stepsPerPage = 16;
inline constexpr int stepPageCount = DovrelLayout::stepCount / stepsPerPage;

// Rows of the key grid, start inclusive, end exclusive (row r is MIDI note r + 12).
struct KeyRange {
    int start, end;
};
inline constexpr std::array<KeyRange, 5> keyRanges{{{0, 25}, {25, 50}, {50, 75}, {75, 100}, {100, 109}}};
// The range of a stored range number, clamped to the five.
KeyRange keyRange(int range);

// The byte a tap stores: a lit drum cell (any velocity) goes dark, a dark one gets 127.
std::uint8_t drumTapValue(std::int64_t stored);
// An empty key cell (0, or 128: only a note's end) gets a bright note of one step (255); any
// other cell, bright or dim, is cleared.
std::uint8_t keyTapValue(std::int64_t stored);

enum class KeyShade { empty, dim, bright };
// 129..255 bright, 1..127 dim, 0 and 128 empty.
KeyShade keyShade(std::int64_t stored);
bool drumLit(std::int64_t stored);
// The darker and lighter empty cells alternate every four steps, starting light.
bool lightBeat(int step);

// Drum and key cells: ((available width) - 56 - 64) / 16, kept within 16..80.
int stepCellWidth(int availableWidth);

// "C (3)" for MIDI note 60 in the key grid, "C (4)" in the drum row; empty outside 0..127.
QString keyNoteName(std::int64_t note);
QString drumNoteName(std::int64_t note);

// The data dots of the page and range chips.
bool drumPageHasData(const DovrelUsr& record, int page);
bool keyStepPageHasData(const DovrelUsr& record, int page);
bool keyNotePageHasData(const DovrelUsr& record, int range);

// A live step is used when any of its note-on slots is not 255.
bool liveStepUsed(const DovrelSeqLive& step);
int liveStepsUsed(const DovrelUsr& record);

// Empties the live pattern: every note slot 255, every velocity 0, both reserved bytes 0.
void clearLive(DovrelUsr& record);

// One write of a whole sequencer block: the address of its first cell in area 5 and every cell's
// byte in record order.
struct PatternBlock {
    int addr = 0;
    Bytes bytes;
};

// Each track's note, 64 steps and channel (1056 bytes).
PatternBlock drumBlock(const DovrelUsr& record);
// Each key step's 109 rows (6976 bytes).
PatternBlock keyBlock(const DovrelUsr& record);
// Each live step's on-notes, off-notes, velocities and two reserved bytes (8192 bytes).
PatternBlock liveBlock(const DovrelUsr& record);

} // namespace quirrel::dovrel_pattern

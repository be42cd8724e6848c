// The rules of editing the subtitle list, as functions over a list of its
// own: overlaps found and resolved, all times shifted, stepping between
// overlaps, merge, delete and split. No table, no waveform: the caller shows
// the result. Each edit returns the rows it changed (empty: nothing changed);
// where rows come or go, every row from the edit to the end of the longer of
// the lists before and after.
#pragma once

#include "core/globals.h"
#include "core/srtitem.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace SrtEdits {

// The neighbours that overlap (the first ends after the next starts), in
// order; their bOverlapped flags are set and every other flag cleared. A
// list of fewer than two is left as it is.
std::vector<_OverlapPair> FindOverlaps(SrtList &list);

// Makes subtitles a and b = a + 1 meet as mode (an OverlapMode) says, ends
// never before starts. False, changing nothing, when the two do not overlap
// (any more) or are not two neighbours of the list; true (and nothing
// changed) for a mode it does not know.
bool ResolveOverlap(SrtList &list, int a, int b, int mode);

// Resolves every pair that still overlaps and tags its two subtitles gray.
// The rows changed, in order, each once.
std::vector<int> ResolveAll(SrtList &list, const std::vector<_OverlapPair> &pairs, int mode);

// Every start a ms earlier, every end b ms later; no time below zero, no end
// before its start. Every row changes.
std::vector<int> ShiftAll(SrtList &list, qint64 a, qint64 b);

// The overlapped row before (or after) iCurrent, going round the end of the
// list; -1 when none is. iCurrent -1 starts from the first row, and an index
// past a shorter list from its end.
int PreviousOverlap(const SrtList &list, int iCurrent);
int NextOverlap(const SrtList &list, int iCurrent);

// Joins subtitle a + 1 onto a: texts one after the other, a keeps its start
// and takes the other's end; the lengths add up.
std::vector<int> MergeWithNext(SrtList &list, int a);
std::vector<int> Delete(SrtList &list, int row);

// Cuts a subtitle at dRatio (0..1) of its span into two with the texts
// given; a span that ends before its start is cut at its start.
std::vector<int> Split(SrtList &list, int row, double dRatio, const QByteArray &baFirst,
                       const QByteArray &baSecond);

} // namespace SrtEdits

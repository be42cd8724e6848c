// The last step of the text-driven coarse alignment: each line's stretch
// against the speech left between the lines beside it. The warping weighs
// every recorded frame, so of two stretches that match a line about equally
// it takes the longer: a line takes speech without text beside its own (and
// leaves its own between the lines), takes its own and the aside beyond a
// pause, or leaves a part of its own beyond a pause; a line never spoken
// takes the end or start of a neighbour's speech. Here each line's
// stretch, as a whole, is weighed against these others: how well it matches
// the line's synthesis (with every frame counted) and how well its length
// fits the recording's pace (the median ratio of recorded to synthetic
// speech over the lines). Only clear evidence moves a line; the placer
// refines the boundaries from there.
#pragma once

#include "coarsealigner.h"

#include <cstdint>
#include <vector>

namespace zelvo_engine {

class LineWeigher
{
public:
    // Moves the stretches [first[j], last[j]] (recording frames, -1 for a
    // line without speech) of the lines of `in`.
    static void weigh(const _Signals &in, std::vector<int> &first, std::vector<int> &last);

private:
    LineWeigher(const _Signals &in, std::vector<int> &first, std::vector<int> &last);
    // The recording's pace and the median line's match; false when no line
    // holds speech to tell them.
    bool measure();
    void run();

    // Sound frames of the recording in [a, b).
    int soundIn(int a, int b) const;
    // How far the length of [a, b) as line j's is from the recording's pace.
    double offPace(int j, int a, int b) const;
    // How well [a, b) matches line j's synthesis as a whole.
    double match(int j, int a, int b) const;
    void setGap(int a, int b, uint8_t v);

    // Line j takes the piece of the stretch of one of `holders` beyond its
    // nearest long pause (see there); true when it did.
    bool takePiece(int j, const int holders[2], const double than[2], bool keep);
    // A spoken line whose speech is the end or start of prevLine's or
    // nextLine's: the line it gave its stretch to, or -1.
    int giveToNeighbour(int j, int prevLine, int nextLine);
    // A line without speech, between the spoken lines prevLine and nextLine
    // (-1: none); true when it took speech.
    bool placeUnspoken(int j, int prevLine, int nextLine);
    // A spoken line, after the one ending before prevEnd and before the one
    // starting at nextFirst.
    void weighSpoken(int j, int prevEnd, int nextFirst, int prevLine, int nextLine);
    // The moves of a spoken line, tried in this order until one is made:
    // `side` holds the speech left between the lines before and after it
    // (frames [side[k][0], side[k][1]), -1 for none), `now` how well its
    // stretch matches its synthesis and `offNow` how far its length is from
    // the pace.
    bool moveOntoSide(int j, const int side[2][2], double now);
    bool takeFromNeighbour(int j, const int side[2][2], double now, int prevLine, int nextLine);
    bool reachOverSide(int j, const int side[2][2], double now, double offNow);
    // The side (0 before, 1 after; -1 none) whose speech matches the end or
    // start of line j's synthesis clearly better than its stretch matches
    // the whole (see there).
    int ownPartBeside(int j, const int side[2][2], double now) const;
    void trimAtPause(int j, double now, double offNow);

    const _Signals &m_in;
    std::vector<int> &m_first;
    std::vector<int> &m_last;
    const int m_n;
    std::vector<uint8_t> m_inGap;  // frames left between the lines
    std::vector<int> m_synFrames;  // synthetic sound frames of each line
    float m_invScale = 1.0f;
    double m_pace = 0.0;           // median log ratio of recorded to synthetic speech
    double m_level = 0.0;          // median match of the lines' stretches
};

} // namespace zelvo_engine

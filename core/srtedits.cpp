#include "core/srtedits.h"

#include "core/palette.h"

#include <algorithm>
#include <limits>

namespace {

qint64 Ms(const _SrtTime &st)
{
    return SrtTimeToMilliseconds(st);
}

void KeepEndAfterStart(_SrtItem &item)
{
    if (Ms(item.stEnd) < Ms(item.stStart))
        item.stEnd = item.stStart;
}

// The rows from row up to n - 1.
std::vector<int> RowsFrom(int row, int n)
{
    std::vector<int> rows;
    for (int k = std::max(row, 0); k < n; ++k)
        rows.push_back(k);
    return rows;
}

bool IsRow(const SrtList &list, int row)
{
    return row >= 0 && row < int(list.size());
}

} // namespace

namespace SrtEdits {

std::vector<_OverlapPair> FindOverlaps(SrtList &list)
{
    std::vector<_OverlapPair> pairs;
    const int n = int(list.size());
    if (n < 2)
        return pairs;
    for (_SrtItem &item : list)
        item.bOverlapped = false;
    qint64 iEnd = Ms(list[0].stEnd);
    for (int j = 0; j + 1 < n; ++j) {
        const qint64 iNextStart = Ms(list[size_t(j) + 1].stStart);
        if (iEnd > iNextStart) {
            list[size_t(j)].bOverlapped = true;
            list[size_t(j) + 1].bOverlapped = true;
            pairs.push_back({j, j + 1});
        }
        iEnd = Ms(list[size_t(j) + 1].stEnd);
    }
    return pairs;
}

bool ResolveOverlap(SrtList &list, int a, int b, int mode)
{
    const int n = int(list.size());
    if (a < 0 || b != a + 1 || b >= n)
        return false;
    _SrtItem first = list[size_t(a)];
    _SrtItem second = list[size_t(b)];
    const qint64 x = Ms(first.stEnd);
    const qint64 y = Ms(second.stStart);
    // Only a pair that still overlaps is touched.
    if (x <= y)
        return false;
    switch (mode) {
    case OverlapStartFirst:
        first.stEnd = second.stStart;
        break;
    case OverlapEndFirst:
        second.stStart = first.stEnd;
        break;
    case OverlapEvenSplit: {
        const qint64 h = qint64(double(y - x) * 0.5);
        first.stEnd = second.stStart = MillisecondsToSrtTime(x + h);
        break;
    }
    default:
        return true; // an overlap, left as it is
    }
    KeepEndAfterStart(first);
    KeepEndAfterStart(second);
    first.bOverlapped = false;
    second.bOverlapped = false;
    list[size_t(a)] = first;
    list[size_t(b)] = second;
    return true;
}

std::vector<int> ResolveAll(SrtList &list, const std::vector<_OverlapPair> &pairs, int mode)
{
    std::vector<int> rows;
    for (const _OverlapPair &pair : pairs) {
        if (!ResolveOverlap(list, pair.first, pair.second, mode))
            continue;
        list[size_t(pair.first)].colorTag = g_colorGray;
        list[size_t(pair.second)].colorTag = g_colorGray;
        if (rows.empty() || rows.back() != pair.first)
            rows.push_back(pair.first);
        rows.push_back(pair.second);
    }
    return rows;
}

std::vector<int> ShiftAll(SrtList &list, qint64 a, qint64 b)
{
    for (_SrtItem &item : list) {
        item.stStart = MillisecondsToSrtTime(Ms(item.stStart) - a);
        item.stEnd = MillisecondsToSrtTime(Ms(item.stEnd) + b);
        KeepEndAfterStart(item);
    }
    return RowsFrom(0, int(list.size()));
}

int PreviousOverlap(const SrtList &list, int iCurrent)
{
    const int n = int(list.size());
    if (n == 0)
        return -1;
    const int i = iCurrent;
    const int s = i == -1 ? 0 : (i == 0 || i > n ? n - 1 : std::min(i - 1, n - 1));
    auto findDown = [&list](int from) {
        for (int k = from; k >= 0; --k) {
            if (list[size_t(k)].bOverlapped)
                return k;
        }
        return -1;
    };
    const int iFound = findDown(s);
    return iFound >= 0 ? iFound : findDown(n - 1);
}

int NextOverlap(const SrtList &list, int iCurrent)
{
    const int n = int(list.size());
    const int i = iCurrent;
    const int s = (i == -1 || i + 1 >= n) ? 0 : i + 1;
    auto findUp = [&list, n](int from) {
        for (int k = std::max(from, 0); k < n; ++k) {
            if (list[size_t(k)].bOverlapped)
                return k;
        }
        return -1;
    };
    const int iFound = findUp(s);
    return iFound >= 0 ? iFound : findUp(0);
}

std::vector<int> MergeWithNext(SrtList &list, int a)
{
    if (!IsRow(list, a) || !IsRow(list, a + 1))
        return {};
    _SrtItem &first = list[size_t(a)];
    const _SrtItem &second = list[size_t(a) + 1];
    first.strText += second.strText;
    first.stEnd = second.stEnd;
    first.iLength = int(std::clamp(qint64(first.iLength) + second.iLength, qint64(std::numeric_limits<int>::min()),
                                   qint64(std::numeric_limits<int>::max())));
    list.erase(list.begin() + a + 1);
    return RowsFrom(a, int(list.size()) + 1);
}

std::vector<int> Delete(SrtList &list, int row)
{
    if (!IsRow(list, row))
        return {};
    list.erase(list.begin() + row);
    return RowsFrom(row, int(list.size()) + 1);
}

std::vector<int> Split(SrtList &list, int row, double dRatio, const QByteArray &baFirst,
                       const QByteArray &baSecond)
{
    if (!IsRow(list, row))
        return {};
    _SrtItem s = list[size_t(row)];
    _SrtItem t;
    const qint64 x = Ms(s.stStart);
    const qint64 y = Ms(s.stEnd);
    const qint64 iCut = std::max(x, x + qint64(double(y - x) * dRatio));
    s.stEnd = t.stStart = MillisecondsToSrtTime(iCut);
    t.stEnd = MillisecondsToSrtTime(std::max(y, iCut));
    s.strText = baFirst;
    t.strText = baSecond;
    list[size_t(row)] = s;
    list.insert(list.begin() + row + 1, t);
    return RowsFrom(row, int(list.size()));
}

} // namespace SrtEdits

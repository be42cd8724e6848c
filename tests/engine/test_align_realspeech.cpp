// Alignment of transcripts to real recorded speech (the Debian voice prompts
// of four languages) in the layouts that trouble an aligner: every spoken
// line's cue lies on its speech, within 0.5 s at both ends; where all speech
// is in the transcript the median error stays within 50 ms and the 95th
// percentile within 0.5 s; speech without text stays without a cue and a
// never-spoken line takes no line's speech. ZELVO_TEST_SEED varies the
// prompts, pauses and noise of every case, ZELVO_TEST_VOICE the speaker (see
// realspeech.h); the table of cases not yet held is for the default seed and
// the prompts' own voices.
#include "realspeech.h"
#include "service/engine/engine.h"
#include "tests/support/testsupport.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

using zelvo_engine::Cue;
using zelvo_engine::Line;
using zelvo_engine::Status;

namespace {

struct _Result {
    _RealCase recording;
    std::vector<Line> lines;
    std::vector<Cue> cues;
    Status status = Status::Failed;
    QString error;
};

// Cases that do not hold yet at the default seed, with the number of faults
// they have now: a French line run on into the next whose boundary lands
// 0.5 s early. A case that gets worse fails; one that gets better should
// come out of this table.
const std::map<QString, int> kNotYetHeld = {
    {"run-on-fr", 1},
};

// Cases of other seeds, aligned after the others when no seed is chosen,
// where the warping gave a line's own speech to its neighbour: a line on an
// aside while the next line took the line's speech with its own; a
// never-spoken line that took the end of the speech of the line before it.
struct _SeededCase {
    const char *kind, *language;
    uint32_t seed;
};
const _SeededCase kSeededCases[] = {{"aside", "fr", 1}, {"unspoken", "en", 4}, {"unspoken", "fr", 13}};

int64_t Overlap(const Cue &c, const _LineTruth &t)
{
    return std::max<int64_t>(0, std::min(c.end_ms, t.end_ms) - std::max(c.start_ms, t.start_ms));
}

} // namespace

class TestAlignRealSpeech : public QObject
{
    Q_OBJECT

    struct _Case {
        QString kind, language;
        uint32_t seed;
        QString name;
    };
    std::vector<_Case> m_cases;
    std::map<QString, _Result> m_results;

private slots:
    // Every case is built up front on several threads, then aligned one
    // after another in a fixed order: the synthesiser's output varies a
    // little with what it spoke before, so that order keeps every run of the
    // test the same.
    void initTestCase()
    {
        const uint32_t seed = static_cast<uint32_t>(qEnvironmentVariableIntValue("ZELVO_TEST_SEED"));
        for (const QString &kind : RealSpeech::kinds()) {
            for (const QString &language : RealSpeech::languages()) {
                m_cases.push_back({kind, language, seed, kind + "-" + language});
            }
        }
        m_cases.push_back({"long20", "mixed", seed, "long20-mixed"});
        const size_t longest = m_cases.size() - 1;
        if (!qEnvironmentVariableIsSet("ZELVO_TEST_SEED")) {
            for (const _SeededCase &c : kSeededCases) {
                const QString name = QString("%1-%2@%3").arg(c.kind, c.language).arg(c.seed);
                m_cases.push_back({c.kind, c.language, c.seed, name});
            }
        }
        std::vector<_Result> results(m_cases.size());
        // The twenty-minute case takes longest to build: it goes first.
        std::vector<size_t> order(m_cases.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i == 0 ? longest : i <= longest ? i - 1 : i;
        }
        std::atomic<size_t> next(0);
        auto build = [&] {
            for (size_t k = next++; k < order.size(); k = next++) {
                _Result &r = results[order[k]];
                RealSpeech maker;
                const _Case &c = m_cases[order[k]];
                if (!maker.build(c.kind, c.language, c.seed, r.recording)) {
                    r.error = maker.error();
                }
            }
        };
        std::vector<std::thread> threads;
        const unsigned count = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        for (unsigned t = 0; t < count; ++t) {
            threads.emplace_back(build);
        }
        for (std::thread &t : threads) {
            t.join();
        }
        for (size_t i = 0; i < m_cases.size(); ++i) {
            _Result &r = results[i];
            if (r.error.isEmpty()) {
                for (int k = 0; k < r.recording.lines.size(); ++k) {
                    r.lines.push_back({k + 1, r.recording.lines[k].toStdString()});
                }
                const std::vector<int16_t> &a = r.recording.audio;
                r.status = zelvo_engine::Align(a.data(), a.size(), r.lines, r.cues, nullptr);
            }
            m_results[m_cases[i].name] = std::move(results[i]);
        }
    }

    void realSpeech_data()
    {
        QTest::addColumn<QString>("name");
        for (const auto &r : m_results) {
            QTest::newRow(qPrintable(r.first)) << r.first;
        }
    }
    void realSpeech()
    {
        QFETCH(QString, name);
        const _Result &r = m_results.at(name);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.status, Status::Ok);
        const _RealCase &c = r.recording;
        QCOMPARE(r.cues.size(), r.lines.size());
        if (qEnvironmentVariableIsSet("ZELVO_TEST_DUMP")) {
            for (size_t i = 0; i < r.cues.size(); ++i) {
                qInfo("%3zu cue %7lld-%7lld speech %7lld-%7lld  %s", i + 1, (long long)r.cues[i].start_ms,
                      (long long)r.cues[i].end_ms, (long long)c.truth[i].start_ms, (long long)c.truth[i].end_ms,
                      r.cues[i].text.c_str());
            }
            for (const _LineTruth &a : c.asides) {
                qInfo("    speech without text %7lld-%7lld", (long long)a.start_ms, (long long)a.end_ms);
            }
        }
        std::vector<double> errors;
        QStringList faults;
        int spoken = 0, onSpeech = 0;
        for (size_t i = 0; i < r.cues.size(); ++i) {
            const Cue &cue = r.cues[i];
            const _LineTruth &t = c.truth[i];
            if (t.start_ms < 0) {
                // Never spoken: a cue in a pause, on no line's speech.
                for (size_t k = 0; k < c.truth.size(); ++k) {
                    if (c.truth[k].start_ms >= 0 && Overlap(cue, c.truth[k]) > 100) {
                        faults << QString("never-spoken line %1 takes the speech of line %2").arg(i + 1).arg(k + 1);
                    }
                }
                continue;
            }
            ++spoken;
            const double e0 = std::abs(static_cast<double>(cue.start_ms - t.start_ms));
            const double e1 = std::abs(static_cast<double>(cue.end_ms - t.end_ms));
            errors.push_back(e0);
            errors.push_back(e1);
            const bool on = Overlap(cue, t) > 0;
            onSpeech += on ? 1 : 0;
            if (!on || e0 > 500 || e1 > 500) {
                faults << QString("line %1: cue %2-%3, speech %4-%5")
                              .arg(i + 1).arg(cue.start_ms).arg(cue.end_ms).arg(t.start_ms).arg(t.end_ms);
            }
        }
        for (const _LineTruth &a : c.asides) {
            int64_t taken = 0;
            for (const Cue &cue : r.cues) {
                taken += Overlap(cue, a);
            }
            if (taken > 300) {
                faults << QString("speech without text %1-%2: %3 ms in cues").arg(a.start_ms).arg(a.end_ms).arg(taken);
            }
        }
        const double median = Quantile(errors, 0.5);
        const double p95 = Quantile(errors, 0.95);
        qInfo("%-16s median %5.0f ms  95th percentile %5.0f ms  largest %5.0f ms  on their speech %3d/%-3d  faults %d",
              qPrintable(name), median, p95, Quantile(errors, 1.0), onSpeech, spoken, int(faults.size()));
        const auto known = kNotYetHeld.find(name);
        const int allowed = known == kNotYetHeld.end() ? 0 : known->second;
        if (allowed > 0 && !faults.isEmpty()) {
            qInfo("not yet held: %s", qPrintable(faults.join("; ")));
        }
        QVERIFY2(faults.size() <= allowed, qPrintable(faults.join("; ")));
        if (c.asides.empty()) {
            QVERIFY2(median <= 50, qPrintable(QString("median %1 ms").arg(median)));
            if (allowed == 0) {
                QVERIFY2(p95 <= 500, qPrintable(QString("95th percentile %1 ms").arg(p95)));
            }
        }
    }
};

ZELVO_TEST_MAIN(TestAlignRealSpeech)
#include "test_align_realspeech.moc"
